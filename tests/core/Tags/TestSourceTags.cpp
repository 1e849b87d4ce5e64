// The source file's tags: the mapping of Vorbis comments onto the tag record, the cover, and the
// whole way into an MP3 written by the real encoder and read back by a real tag reader.

#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "Sonvale.LAME.h"
#include "SourceTags.h"
#include "bassenc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks source tags in three stages: Vorbis comments given directly to the mapping, comments and
// pictures read from a generated FLAC file through an open BASS stream, and a full run in which
// the resulting record becomes the encoder's command line and the MP3 is read back. The
// data-driven slots take their rows from the matching _data functions. BASS and the FLAC plugin
// are loaded once before the tests, and the stream-based tests depend on that. The tests share one
// temporary folder and a file counter. This declaration lets the tag record be a column type in
// the test tables.
Q_DECLARE_METATYPE(TAudioTags)

namespace {

// The paths are passed as UTF-16, hence the Unicode flag. A decoding stream is not played: its
// data moves only when the caller asks for it, so it runs as fast as it is read.
constexpr DWORD kStreamFlags = BASS_UNICODE | BASS_STREAM_DECODE;

QList<QByteArray> utf8List(std::initializer_list<const char*> texts)
{
    QList<QByteArray> list;
    for (const char* text : texts)
        list.append(QByteArray(text));
    return list;
}

// Every field of the record, for comparing in one go with a readable difference.
QStringList fieldsOf(const TAudioTags& t)
{
    // The comparison sees only what is listed here, so a field added to the record needs an entry
    // too, or a wrong value in it would pass unnoticed. Numbers become text, so an unset year
    // shows as "0".
    return {t.Title,
            t.Artist,
            t.Album,
            QString::number(t.Year),
            t.Comment,
            QString::number(t.Track),
            QString::number(t.TrackCount),
            t.Genre,
            t.Copyright,
            t.Composer,
            t.Publisher,
            t.AlbumArtist,
            t.Disc,
            t.AlbumArtFile};
}

// A picture the encoder takes: PNG by its first bytes, then bytes of every value.
QByteArray pngLike(int size)
{
    QByteArray data("\x89PNG\r\n\x1A\n");
    // The 8 signature bytes count towards size: pngLike(20) adds 12 bytes. Since 7 is odd, i * 7
    // taken modulo 256 passes through all 256 byte values before repeating, zero included. A size
    // below 8 still gives the whole signature.
    for (int i = 0; data.size() < size; ++i)
        data.append(static_cast<char>(i * 7));
    return data;
}

// If started is false, either the source did not open or the encoder did not start, and exit keeps
// its zero values. Check started before reading exit.
struct EncoderRun
{
    bool started = false;
    BASS_ENCODE_EXIT exit{};
};

// Converts path with the given tag record the way a conversion does.
EncoderRun encode(const QString& path, const QString& mp3, const TAudioTags& tags)
{
    EncoderRun run;
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, kStreamFlags);
    if (stream == 0)
        return run;
    const QString line = BuildLameCommandLine(mp3, bmVBR, 5, false, &tags);
    // With AUTOFREE the encoder belongs to the stream and goes when the stream is freed, so there
    // is no separate stop call. The audio reaches it with an AIFF header.
    const HENCODE encoder = BASS_Encode_Start(
        stream, line.utf16(), BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_AIFF, nullptr, nullptr);
    run.started = encoder != 0;
    if (run.started) {
        // The callback is a plain function pointer, so the lambda captures nothing and gets its
        // target through user. That target lies in the local run, so the notification has to
        // arrive before this function returns.
        BASS_Encode_SetExitNotify(
            encoder,
            [](HENCODE, const BASS_ENCODE_EXIT* exit, void* user) {
                *static_cast<BASS_ENCODE_EXIT*>(user) = *exit;
            },
            &run.exit);
        std::vector<char> block(20000);
        // Reading the stream is what feeds the encoder; the block itself is thrown away. The loop
        // ends when the stream has stopped or a read reports an error, which BASS returns as
        // DWORD(-1).
        while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED &&
               BASS_ChannelGetData(stream, block.data(), DWORD(block.size())) != DWORD(-1)) {
        }
    }
    // Placed outside the condition so that the stream is released even when the encoder did not
    // start. With an encoder attached, this also ends it, so it must come after the last read.
    BASS_StreamFree(stream);
    return run;
}

} // namespace

class TestSourceTags : public QObject
{
    Q_OBJECT

private:
    // The folder and all files in it are removed when the test object is destroyed.
    QTemporaryDir FDir;
    int FCount = 0;
    QString newPath(const QString& suffix)
    {
        // The counter runs across all tests and rows, so no name comes twice: the first call with
        // ".mp3" gives t1.mp3, the next t2.mp3.
        return FDir.filePath(QStringLiteral("t%1%2").arg(++FCount).arg(suffix));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The encoder must get UTF-8 text whatever our own locale: run as CI and services do.
        qputenv("LC_ALL", "C");
        // Child processes inherit this environment, so it has to be set before the first encoder
        // starts.
        qunsetenv("LANG");
        qunsetenv("LC_CTYPE");
        const QString plugin = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
        // Device 0 is BASS's "no sound" device, so the tests run on machines without audio
        // hardware. Decoding streams need no more than that.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        QVERIFY(BASS_PluginLoad(plugin.utf16(), BASS_UNICODE) != 0);
    }

    void cleanupTestCase()
    {
        // Zero unloads all plugins at once, so the handle from loading need not be kept.
        BASS_PluginFree(0);
        BASS_Free();
    }

    void mapsVorbisComments_data()
    {
        QTest::addColumn<QList<QByteArray>>("comments");
        QTest::addColumn<TAudioTags>("expected");

        // One record serves all rows. Each row stores a copy, so changing t afterwards leaves the
        // rows already added as they were.
        TAudioTags t;
        t.Title = QStringLiteral("T");
        t.Artist = QStringLiteral("A");
        t.Album = QStringLiteral("L");
        t.Year = 2015;
        t.Comment = QStringLiteral("C");
        t.Track = 3;
        t.TrackCount = 12;
        t.Genre = QStringLiteral("Rock");
        t.Copyright = QStringLiteral("(c) R");
        t.Composer = QStringLiteral("M");
        t.Publisher = QStringLiteral("P");
        t.AlbumArtist = QStringLiteral("AA");
        t.Disc = QStringLiteral("1/2");
        QTest::newRow("every field") << utf8List({"TITLE=T", "ARTIST=A", "ALBUM=L", "DATE=2015-03-01",
                                                  "COMMENT=C", "TRACKNUMBER=3", "TRACKTOTAL=12", "GENRE=Rock",
                                                  "COPYRIGHT=(c) R", "COMPOSER=M", "ORGANIZATION=P",
                                                  "ALBUMARTIST=AA", "DISCNUMBER=1", "DISCTOTAL=2"})
                                     << t;
        // Expects the very same record as the row before, so "year" must count as DATE, "label" as
        // the publisher and "totaldiscs" as the disc total.
        QTest::newRow("keys in any case, alternative names")
            << utf8List({"title=T", "Artist=A", "album=L", "year=2015", "description=C", "tracknumber=3",
                         "totaltracks=12", "genre=Rock", "copyright=(c) R", "composer=M", "label=P",
                         "album artist=AA", "discnumber=1", "totaldiscs=2"})
            << t;

        // Clearing the record first keeps the values of earlier rows out of this one. The artists
        // arrive as A, B, A, Ω; the second A is dropped and the order of first appearance stays.
        t = {};
        t.Artist = QStringLiteral("A; B; Ω");
        t.Genre = QStringLiteral("Rock; Pop");
        QTest::newRow("several values joined, repeats once")
            << utf8List({"ARTIST=A", "GENRE=Rock", "artist=B", "ARTIST=A", "GENRE=Pop", "ARTIST=Ω"}) << t;

        t = {};
        t.Track = 3;
        t.TrackCount = 12;
        t.Disc = QStringLiteral("2/3");
        QTest::newRow("n/total forms") << utf8List({"TRACKNUMBER=3/12", "DISCNUMBER=2/3"}) << t;
        // Not cleared here: Track stays 3 from the row above, which also shows that "03" is read
        // as a number. The totals 14 and 4 replace the 12 and 3 after the slashes.
        t.TrackCount = 14;
        t.Disc = QStringLiteral("2/4");
        QTest::newRow("separate totals win")
            << utf8List({"TRACKNUMBER=03/12", "TRACKTOTAL=14", "DISCNUMBER=2/3", "DISCTOTAL=4"}) << t;

        // "x" is no track number, so the 12 is dropped with it and both fields stay 0. A disc
        // without a total is written as "2", with no slash.
        t = {};
        t.Disc = QStringLiteral("2");
        QTest::newRow("totals without numbers are dropped")
            << utf8List({"TRACKTOTAL=12", "TRACKNUMBER=x", "DISCNUMBER=2"}) << t;

        // The preferred keys come after their rivals in the list, so taking whichever comes first
        // would fail. The alternatives are not joined either, unlike repeated values of one key.
        t = {};
        t.Comment = QStringLiteral("first");
        t.Publisher = QStringLiteral("Org");
        t.AlbumArtist = QStringLiteral("AA");
        QTest::newRow("COMMENT before DESCRIPTION, ORGANIZATION before PUBLISHER and LABEL")
            << utf8List({"DESCRIPTION=second", "COMMENT=first", "LABEL=Lab", "PUBLISHER=Pub",
                         "ORGANIZATION=Org", "ALBUM ARTIST=other", "ALBUMARTIST=AA"})
            << t;

        // Only the first '=' separates key from value, so "TITLE= a=b " yields " a=b " with its
        // spaces kept. The empty ALBUM, the entry without a key and the one without '=' leave no
        // trace.
        t = {};
        t.Year = 1999;
        t.Title = QStringLiteral(" a=b ");
        QTest::newRow("year of a plain date, '=' in a value, empty and broken entries")
            << utf8List({"DATE=19991231", "TITLE= a=b ", "ALBUM=", "=x", "no separator"}) << t;
        QTest::newRow("nothing") << QList<QByteArray>{} << TAudioTags{};
    }

    void mapsVorbisComments()
    {
        QFETCH(QList<QByteArray>, comments);
        QFETCH(TAudioTags, expected);
        QCOMPARE(fieldsOf(mapVorbisComments(comments)), fieldsOf(expected));
    }

    void picksTheCover_data()
    {
        QTest::addColumn<std::vector<unsigned>>("types");
        QTest::addColumn<int>("chosen"); // index into types, -1 for none
        // Type 3 is the front cover in FLAC. Two of them are present, and the earlier one, at
        // index 2, must win.
        QTest::newRow("front cover among others") << std::vector<unsigned>{4, 0, 3, 3} << 2;
        QTest::newRow("no front cover: the first") << std::vector<unsigned>{4, 0} << 0;
        QTest::newRow("no picture") << std::vector<unsigned>{} << -1;
    }

    void picksTheCover()
    {
        QFETCH(std::vector<unsigned>, types);
        QFETCH(int, chosen);
        std::vector<TestPicture> pictures;
        // Each picture gets its own MIME type and length, such as image/t0 with 100 bytes and
        // image/t1 with 101, so the comparisons below can tell exactly which one was picked.
        for (size_t i = 0; i < types.size(); ++i)
            pictures.push_back(
                {types[i], "image/t" + QByteArray::number(qsizetype(i)), "", pngLike(100 + int(i))});
        const QString path = newPath(QStringLiteral(".flac"));
        QVERIFY(writeTaggedFlac(path, false, {"TITLE=x"}, pictures));
        const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, kStreamFlags);
        QVERIFY(stream != 0);
        // The tags are read while the stream is open and compared after it is freed, so the result
        // must not depend on the stream's memory.
        const SourceTags source = readSourceTags(stream);
        BASS_StreamFree(stream);
        QCOMPARE(source.Tags.Title, QStringLiteral("x"));
        QCOMPARE(source.CoverMimeType, chosen < 0 ? QByteArray() : pictures[size_t(chosen)].mimeType);
        QCOMPARE(source.CoverData, chosen < 0 ? QByteArray() : pictures[size_t(chosen)].data);
    }

    void knowsWhichPicturesTheEncoderTakes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0", 4) << ".jpg";
        QTest::newRow("PNG") << pngLike(20) << ".png";
        QTest::newRow("GIF") << QByteArray("GIF89a...") << ".gif";
        // The length is given because the data holds null bytes; without it the array would end
        // after "RIFF".
        QTest::newRow("WebP") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) << "";
        QTest::newRow("too short for JPEG") << QByteArray("\xFF\xD8", 2) << "";
        QTest::newRow("text") << QByteArray("not an image") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void knowsWhichPicturesTheEncoderTakes()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, suffix);
        // An empty suffix is the answer for a picture that cannot be handed over, so callers can
        // test for it before writing a file.
        QCOMPARE(albumArtFileSuffix(data), suffix);
    }

    void tagsArriveIntactInTheMp3_data()
    {
        QTest::addColumn<QByteArray>("title");
        // The title travels on a command line, so these rows target its quoting: inner quotes, a
        // final backslash that could swallow a closing quote, and text that looks like options.
        QTest::newRow("Cyrillic, CJK, Arabic, emoji") << QByteArray("Привет, 音楽の時間, مرحبا بالعالم 🎵🎸");
        QTest::newRow("quotes") << QByteArray("Say \"Hi\" \"\"");
        QTest::newRow("backslash at the end") << QByteArray("AC\\DC\\");
        QTest::newRow("leading dash") << QByteArray("--help -V 0");
        QTest::newRow("Latin-1 range") << QByteArray("Grüße, Ça va?");
    }

    // From a FLAC file's comments and cover through the encoder into the MP3, read back with
    // mutagen, while our own locale is C.
    void tagsArriveIntactInTheMp3()
    {
        QFETCH(QByteArray, title);
        const QByteArray cover = pngLike(70000);
        const QString flac = newPath(QStringLiteral(".flac"));
        // The title is used in three fields to cover three arguments in one run. The composer "-c"
        // also looks like an option, and the back picture comes first so that the cover cannot be
        // right by position alone.
        QVERIFY(
            writeTaggedFlac(flac, false,
                            {"TITLE=" + title, "ARTIST=Ünïcödé", "ARTIST=Ωμέγα", "ALBUM=" + title,
                             "ALBUMARTIST=Дуэт \"Кот\"\\", "DISCNUMBER=1", "DISCTOTAL=2", "TRACKNUMBER=3/12",
                             "DATE=2015-01-02", "GENRE=Rock", "COMPOSER=-c", "COMMENT=" + title},
                            {{4, "image/png", "back", pngLike(300)}, {3, "image/png", "front", cover}}));
        const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, flac.utf16(), 0, 0, kStreamFlags);
        QVERIFY(stream != 0);
        SourceTags source = readSourceTags(stream);
        BASS_StreamFree(stream);
        QCOMPARE(source.CoverData, cover);
        // The record carries the cover as a file path, not as data, so the file must exist before
        // the encoder starts.
        const QString coverFile = newPath(albumArtFileSuffix(source.CoverData));
        QVERIFY(writeFile(coverFile, source.CoverData));
        source.Tags.AlbumArtFile = coverFile;

        const QString mp3 = newPath(QStringLiteral(".mp3"));
        const EncoderRun run = encode(flac, mp3, source.Tags);
        QVERIFY(run.started);
        // On failure the encoder's last error line becomes the test's message.
        QVERIFY2(run.exit.cleanExit, run.exit.lastErrorLine);

        const QJsonObject id3 = readId3(mp3);
        const QString text = QString::fromUtf8(title);
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), text);
        QCOMPARE(id3.value(QStringLiteral("TALB")).toString(), text);
        QCOMPARE(id3.value(QStringLiteral("COMM::eng")).toString(), text);
        QCOMPARE(id3.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Ünïcödé; Ωμέγα"));
        QCOMPARE(id3.value(QStringLiteral("TPE2")).toString(), QStringLiteral("Дуэт \"Кот\"\\"));
        QCOMPARE(id3.value(QStringLiteral("TPOS")).toString(), QStringLiteral("1/2"));
        QCOMPARE(id3.value(QStringLiteral("TRCK")).toString(), QStringLiteral("3/12"));
        // TYER holds just a year, so 2015-01-02 arrives as 2015.
        QCOMPARE(id3.value(QStringLiteral("TYER")).toString(), QStringLiteral("2015"));
        QCOMPARE(id3.value(QStringLiteral("TCON")).toString(), QStringLiteral("Rock"));
        QCOMPARE(id3.value(QStringLiteral("TCOM")).toString(), QStringLiteral("-c"));
        QCOMPARE(id3.value(QStringLiteral("APIC")).toString(),
                 QStringLiteral("image/png:") + QString::fromLatin1(cover.toHex()));
    }

    // A picture the encoder refuses (here one that is not JPEG, PNG or GIF) is known before the
    // encoder starts. Handed over anyway, the encoder leaves it out and still writes the MP3; its
    // reason ("Unsupported image") is lost among its progress lines.
    void theEncoderLeavesOutAPictureItRefuses()
    {
        const QByteArray webp("RIFF\0\0\0\0WEBPVP8 and more", 24);
        QVERIFY(albumArtFileSuffix(webp).isEmpty());
        const QString flac = newPath(QStringLiteral(".flac"));
        QVERIFY(writeTaggedFlac(flac, false, {"TITLE=x"}, {{3, "image/webp", "", webp}}));
        // The suffix is spelled out because albumArtFileSuffix gives none for this data.
        const QString coverFile = newPath(QStringLiteral(".webp"));
        QVERIFY(writeFile(coverFile, webp));
        TAudioTags tags;
        tags.Title = QStringLiteral("x");
        tags.AlbumArtFile = coverFile;

        const QString mp3 = newPath(QStringLiteral(".mp3"));
        const EncoderRun run = encode(flac, mp3, tags);
        QVERIFY(run.started);
        // A clean exit does not prove that the cover arrived; here only the missing APIC frame
        // shows it.
        QVERIFY(run.exit.cleanExit);
        const QJsonObject id3 = readId3(mp3);
        QCOMPARE(id3.value(QStringLiteral("TIT2")).toString(), QStringLiteral("x"));
        QVERIFY(!id3.contains(QStringLiteral("APIC")));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestSourceTags)
#include "TestSourceTags.moc"
