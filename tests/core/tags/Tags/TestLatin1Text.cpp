// The nearest Latin-1 spelling that ID3v1's fields get: characters outside Latin-1 spelled as
// Latin-1, and the cut at a field's size.

#include "tags/Tags/Latin1Text.h"

#include <QTest>

// Runs nearestLatin1 over two tables of inputs and compares the bytes it returns exactly. Qt Test
// calls each _data slot first and then its partner once per row, so the columns declared in the
// one must match in name and type what the other fetches. The first table is run with a size of
// 100, more than any of its rows needs, so only the spelling counts there; the second varies text
// and size to pin where the cut falls.
class TestLatin1Text : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spelling_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("latin1");
        // The expected text is Latin-1 throughout, written as text for the reader.
        const auto row = [](const char* name, const char16_t* text, const char16_t* latin1) {
            // fromUtf16 reads up to the terminating null here, so a row cannot hold U+0000 in its
            // text.
            QTest::newRow(name) << QString::fromUtf16(text) << QString::fromUtf16(latin1).toLatin1();
        };
        row("Latin-1 as it is", u"Grüße, Ñandú ½ «x» a\u00A0b ø", u"Grüße, Ñandú ½ «x» a\u00A0b ø");
        row("dash, ellipsis, curly quotes", u"Song – Part 1 … ’live’", u"Song - Part 1 ... 'live'");
        row("quotation marks", u"“a” ‘b’ „c“ ‚d‘ ‹e› 5′ 6″", u"\"a\" 'b' \"c\" 'd' <e> 5' 6\"");
        row("other dashes and minus", u"a‐b‑c‒d—e―f −1", u"a-b-c-d-e-f -1");
        row("base letters of marks Latin-1 lacks", u"Dvořák, Ősz, Łódź, Şarkı", u"Dvorák, Osz, Lódz, Sarki");
        // Marks are judged one by one: ệ loses its dot below but keeps the circumflex, since ê is
        // in Latin-1.
        row("marks that make a Latin-1 letter kept", u"ǿ Ǟ Việt ế", u"ø Ä Viêt ê");
        row("letters without a decomposition", u"Œuvre œil Đ đ Ħ ħ ł ŧ ƒ ẞ", u"OEuvre oeil D d H h l t f SS");
        row("ligatures and compatibility forms", u"ﬁne ™ ① Ｆｕｌｌ ²", u"fine TM 1 Full ²");
        row("decomposed letters composed first", u"e\u0301te\u0301 A\u030A", u"été Å");
        row("Windows' Western extras", u"5 € • ˆ˜", u"5 EUR · ^~");
        row("other spaces", u"a\u2003b\u3000c\u202Fd", u"a b c d");
        row("a question mark per character without a form", u"Один 歌", u"???? ?");
        row("one for a character outside the BMP", u"Happy 🎉!", u"Happy ?!");
        // Each syllable decomposes into three letters, which must not turn into six question
        // marks.
        row("one for a syllable of several parts", u"한국", u"??");
        row("invisible characters dropped", u"a\u200Bb\u200Dc ❤\uFE0F q\u0303", u"abc ? q");
        row("white space around left out", u"  \t padded \n ", u"padded");
        row("nothing visible", u"\u0301\u200B", u"");
        row("empty", u"", u"");
    }
    void spelling()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, latin1);
        QCOMPARE(nearestLatin1(text, 100), latin1);
    }

    // The cut falls before the first spelling that does not fit whole, and a space it leaves at
    // the end goes.
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("latin1");
        const QString a29(29, u'a');
        QTest::newRow("fits exactly") << QString(30, u'a') << 30 << QByteArray(30, 'a');
        QTest::newRow("cut between characters") << QString(31, u'a') << 30 << QByteArray(30, 'a');
        // 29 + 3 bytes exceed 30, so the last byte stays unused rather than taking a single dot.
        QTest::newRow("no half ellipsis") << a29 + u'…' << 30 << QByteArray(29, 'a');
        QTest::newRow("no half ligature") << a29 + u'Œ' << 30 << QByteArray(29, 'a');
        QTest::newRow("expansion that fits") << QString(27, u'a') + u'…' << 30 << QByteArray(27, 'a') + "...";
        QTest::newRow("a pair of surrogates is one")
            << a29 + QStringLiteral("🎉x") << 30 << QByteArray(29, 'a') + '?';
        // The space is byte 28 and the ellipsis would end at 31; cutting before it leaves the
        // space last, so 27 remain.
        QTest::newRow("space at the cut")
            << QString(27, u'a') + QStringLiteral(" …") << 30 << QByteArray(27, 'a');
        // The 40 spaces alone exceed the size: counted before being dropped, they would leave no
        // room for the title.
        QTest::newRow("white space before the text")
            << QString(40, u' ') + QStringLiteral("Title") << 30 << QByteArray("Title");
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QByteArray, latin1);
        QCOMPARE(nearestLatin1(text, size), latin1);
    }
};

QTEST_GUILESS_MAIN(TestLatin1Text)
#include "TestLatin1Text.moc"
