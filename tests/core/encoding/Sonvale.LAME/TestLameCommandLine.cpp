/*
 * Checks how encoder settings, tags and a destination are turned into a call of `lame`, both as
 * one command line and as a list of arguments. Most expectations are exact texts, so the order of
 * the options and their quoting are fixed as well. The last test instead splits the command line
 * again and holds it to the argument list, which ties the two forms together. In every call the
 * settings come first, then the tags, then `-` for standard input and the destination.
 */
#include "encoding/EncoderAddOn/WindowsCommandLine.h"
#include "encoding/Sonvale.LAME/Sonvale.LAME.h"

#include <QStringList>
#include <QTest>

// Lets the test tables carry a whole tag record as a column.
Q_DECLARE_METATYPE(TAudioTags)

namespace {

#ifdef _WIN32
const QString Encoder = QStringLiteral("lame.exe");
#else
const QString Encoder = QStringLiteral("lame");
#endif

// Undoes the quoting with the project's own splitter, so that a command line can be compared
// argument by argument.
QStringList split(const QString& commandLine)
{
    QStringList result;
    for (const std::u16string& argument : splitWindowsCommandLine(commandLine.toStdU16String()))
        result << QString::fromStdU16String(argument);
    return result;
}

} // namespace

class TestLameCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExamples_data();
    void workedExamples();
    void encodingOptions_data();
    void encodingOptions();
    void tagOptions_data();
    void tagOptions();
    void quotedTextComesBackAsOneArgument_data();
    void quotedTextComesBackAsOneArgument();
};

void TestLameCommandLine::workedExamples_data()
{
    QTest::addColumn<QString>("destination");
    // The mode travels through the table as a plain int and is cast back to its enumeration in the
    // test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<bool>("withTags");
    QTest::addColumn<TAudioTags>("tags");
    QTest::addColumn<QString>("expected");

    QTest::newRow("conversion job's call")
        << QStringLiteral("D:\\Music\\Song.mp3") << int(bmVBR) << 5 << false << false << TAudioTags{}
        << Encoder + QStringLiteral(" -V 5 - \"D:\\Music\\Song.mp3\"");
    QTest::newRow("constant bitrate, highest quality")
        << QStringLiteral("C:\\Out\\a.mp3") << int(bmCBR) << 192 << true << false << TAudioTags{}
        << Encoder + QStringLiteral(" -b 192 -q 0 - \"C:\\Out\\a.mp3\"");

    TAudioTags tags;
    tags.Title = QStringLiteral("Say \"Hi\"");
    tags.Artist = QStringLiteral("The Band");
    tags.Year = 2015;
    tags.Track = 3;
    tags.TrackCount = 12;
    tags.Genre = QStringLiteral("Rock");
    tags.Copyright = QStringLiteral("2015 Label");
    tags.Publisher = QStringLiteral("Label");
    QTest::newRow("average bitrate with tags")
        << QStringLiteral("C:\\Out\\b.mp3") << int(bmABR) << 160 << false << true << tags
        << Encoder +
               QStringLiteral(" --abr 160 --tt \"Say \\\"Hi\\\"\" --ta \"The Band\" --ty \"2015\" --tn 3/12"
                              " --tg \"Rock\" --tv \"TCOP=2015 Label\" --tv \"TPUB=Label\""
                              " --ignore-tag-errors - \"C:\\Out\\b.mp3\"");
    // An empty record is not the same as none: it adds no tag, yet `--ignore-tag-errors` still
    // appears. The rows without tags pass a null pointer and do not have it.
    QTest::newRow("empty tag record")
        << QStringLiteral("C:\\Out\\c.mp3") << int(bmVBR) << 2 << false << true << TAudioTags{}
        << Encoder + QStringLiteral(" -V 2 --ignore-tag-errors - \"C:\\Out\\c.mp3\"");
    // The value is spelled as it is, without a check of its range.
    QTest::newRow("negative value, destination with blanks")
        << QStringLiteral("/home/me/My Music/x.mp3") << int(bmCBR) << -1 << false << false << TAudioTags{}
        << Encoder + QStringLiteral(" -b -1 - \"/home/me/My Music/x.mp3\"");
}

void TestLameCommandLine::workedExamples()
{
    QFETCH(QString, destination);
    QFETCH(int, mode);
    QFETCH(int, value);
    QFETCH(bool, highQuality);
    QFETCH(bool, withTags);
    QFETCH(TAudioTags, tags);
    QFETCH(QString, expected);

    // The record reaches the builder only when the row asks for tags; otherwise it gets a null
    // pointer.
    QCOMPARE(
        BuildLameCommandLine(destination, TBitrateMode(mode), value, highQuality, withTags ? &tags : nullptr),
        expected);
}

// Each row sets a few fields; the expected text is what appears between "-V 2" and " - ".
// What the settings spell, which the command line holds right after the program's name: one
// spelling for the encoder and for the record a kept-in-step copy keeps of it.
void TestLameCommandLine::encodingOptions_data()
{
    // High quality adds `-q 0` after the mode's own option, whichever of the three modes is set.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("expected");
    QTest::newRow("VBR") << int(bmVBR) << 5 << false << QStringLiteral("-V 5");
    QTest::newRow("VBR, high quality") << int(bmVBR) << 0 << true << QStringLiteral("-V 0 -q 0");
    QTest::newRow("CBR") << int(bmCBR) << 320 << false << QStringLiteral("-b 320");
    QTest::newRow("CBR, high quality") << int(bmCBR) << 128 << true << QStringLiteral("-b 128 -q 0");
    QTest::newRow("ABR") << int(bmABR) << 160 << false << QStringLiteral("--abr 160");
    QTest::newRow("ABR, high quality") << int(bmABR) << 96 << true << QStringLiteral("--abr 96 -q 0");
}

void TestLameCommandLine::encodingOptions()
{
    QFETCH(int, mode);
    QFETCH(int, value);
    QFETCH(bool, highQuality);
    QFETCH(QString, expected);
    const EncoderSettings settings{static_cast<TBitrateMode>(mode), value, highQuality};
    QCOMPARE(lameEncodingOptions(settings), expected);
    // The same spelling must stand in the command line directly after the program name, with the
    // destination in quotes.
    QCOMPARE(BuildLameCommandLine(QStringLiteral("/out/a.mp3"), settings, nullptr),
             Encoder + u' ' + expected + QStringLiteral(" - \"/out/a.mp3\""));
    // The options hold no quoted text, so a split at blanks gives the true arguments: `-V 0 -q 0`
    // becomes four. The destination stands here without quotes, as a list needs none.
    const QStringList arguments = QStringList{Encoder} + expected.split(u' ') +
                                  QStringList{QStringLiteral("-"), QStringLiteral("/out/a.mp3")};
    QCOMPARE(lameArguments(QStringLiteral("/out/a.mp3"), settings, nullptr), arguments);
}

void TestLameCommandLine::tagOptions_data()
{
    QTest::addColumn<TAudioTags>("tags");
    QTest::addColumn<QString>("expected");

    // Gives a record with nothing but a genre, so that a row shows the effect of that field alone.
    auto genre = [](const char* text) {
        TAudioTags t;
        t.Genre = QString::fromUtf8(text);
        return t;
    };
    // Stands after the text tags, even when no tag was written at all.
    const QString end = QStringLiteral(" --ignore-tag-errors");
    QTest::newRow("genre name") << genre("Jazz") << QStringLiteral(" --tg \"Jazz\"") + end;
    QTest::newRow("genre 17") << genre("17") << QStringLiteral(" --tg \"17\"") + end;
    QTest::newRow("genre 147") << genre("147") << QStringLiteral(" --tg \"147\"") + end;
    // Numbers from 148 up are left out, while 147 is still passed on; only the closing option
    // remains.
    QTest::newRow("genre 148") << genre("148") << end;
    QTest::newRow("genre 1000") << genre("1000") << end;
    // A negative number is not held to that limit and passes through as text.
    QTest::newRow("genre -1") << genre("-1") << QStringLiteral(" --tg \"-1\"") + end;
    // 4294967296 is 2 to the power of 32 and would wrap to 0 in a 32-bit integer. It is neither
    // wrapped nor dropped, but passed on as it was written.
    QTest::newRow("genre beyond 32 bits")
        << genre("4294967296") << QStringLiteral(" --tg \"4294967296\"") + end;
    QTest::newRow("genre empty") << genre("") << end;

    TAudioTags t;
    t.Year = -5;
    QTest::newRow("negative year") << t << QStringLiteral(" --ty \"-5\"") + end;

    // Starts from an empty record again, so that the year of the row before does not show up in
    // this one.
    t = {};
    t.Track = 0;
    t.TrackCount = 12;
    // A count means nothing without a track number, so no `--tn` is written.
    QTest::newRow("track count without track") << t << end;

    t = {};
    t.Track = 7;
    QTest::newRow("track without count") << t << QStringLiteral(" --tn 7") + end;

    t = {};
    // Blanks count as text: only an empty title is left out.
    t.Title = QStringLiteral("   ");
    QTest::newRow("blanks only") << t << QStringLiteral(" --tt \"   \"") + end;

    t = {};
    // The backslash stands right before the closing quote and is doubled, or it would escape that
    // quote and the argument would run on.
    t.Artist = QStringLiteral("AC\\");
    QTest::newRow("trailing backslash doubled") << t << QStringLiteral(" --ta \"AC\\\\\"") + end;

    t = {};
    t.Composer = QStringLiteral("J. S. \"Bach\"");
    QTest::newRow("user frame quoted as one text")
        << t << QStringLiteral(" --tv \"TCOM=J. S. \\\"Bach\\\"\"") + end;

    // The record is not emptied here, but every field is given a new value below, the composer
    // included.
    t.Title = QStringLiteral("T");
    t.Artist = QStringLiteral("A");
    t.Album = QStringLiteral("L");
    t.Year = 1999;
    t.Comment = QStringLiteral("C");
    t.Track = 1;
    t.TrackCount = 2;
    t.Genre = QStringLiteral("G");
    t.Copyright = QStringLiteral("R");
    t.Composer = QStringLiteral("M");
    t.Publisher = QStringLiteral("P");
    t.AlbumArtist = QStringLiteral("AA");
    t.Disc = QStringLiteral("1/2");
    t.AlbumArtFile = QStringLiteral("/tmp/cover.jpg");
    QTest::newRow("every field, in order")
        << t
        << QStringLiteral(
               " --tt \"T\" --ta \"A\" --tl \"L\" --ty \"1999\" --tc \"C\" --tn 1/2 --tg \"G\""
               " --tv \"TCOP=R\" --tv \"TCOM=M\" --tv \"TPUB=P\" --tv \"TPE2=AA\" --tv \"TPOS=1/2\"") +
               end + QStringLiteral(" --ti \"/tmp/cover.jpg\"");
}

void TestLameCommandLine::tagOptions()
{
    QFETCH(TAudioTags, tags);
    QFETCH(QString, expected);

    // Mode, value and destination are the same for every row, so only the part made from the tags
    // can differ.
    const QString line = BuildLameCommandLine(QStringLiteral("/o.mp3"), bmVBR, 2, false, &tags);
    QCOMPARE(line, Encoder + QStringLiteral(" -V 2") + expected + QStringLiteral(" - \"/o.mp3\""));
}

// The encoder must receive every tag text (and on Linux the destination) as exactly one argument
// equal to the stored text, whatever quotes, backslashes and blanks it holds: the argument vector
// holds it as it is, and the command line splits back into that vector.
void TestLameCommandLine::quotedTextComesBackAsOneArgument_data()
{
    QTest::addColumn<QString>("text");
    const char* texts[] = {
        "plain",
        "two words",
        "\"",
        "say \"hi\"",
        "\"quoted at both ends\"",
        "\\",
        "ends with one\\",
        "ends with two\\\\",
        "back\\slash inside",
        "\\\\server\\share",
        "before quote\\\"",
        "two before quote\\\\\"x",
        "three before quote\\\\\\\"",
        "\"\"",
        "   ",
        " leading and trailing ",
        "tab\there",
        "-starts-with-dash",
        "Grüße, Ωμέγα, 日本語, 🎵",
        "mixed \\\" \\\\ \" end\\",
    };
    // The text serves as the row's name too, so a failure shows which one broke.
    for (const char* text : texts)
        QTest::newRow(text) << QString::fromUtf8(text);
    // Added apart from the others because empty text takes another path: its tags must disappear
    // from the call.
    QTest::newRow("empty") << QString();
}

void TestLameCommandLine::quotedTextComesBackAsOneArgument()
{
    QFETCH(QString, text);

    TAudioTags tags;
    tags.Title = text;
    tags.Copyright = text;
    tags.AlbumArtist = text;
    tags.Disc = text;
    tags.AlbumArtFile = text;
    QStringList expected{Encoder, QStringLiteral("-V"), QStringLiteral("5")};
    // A tag without text leaves out its option together with the value; an option left alone would
    // take the next argument as its value.
    if (!text.isEmpty())
        expected << QStringLiteral("--tt") << text << QStringLiteral("--tv") << QStringLiteral("TCOP=") + text
                 << QStringLiteral("--tv") << QStringLiteral("TPE2=") + text << QStringLiteral("--tv")
                 << QStringLiteral("TPOS=") + text;
    // Expected even with empty text, since a record was passed.
    expected << QStringLiteral("--ignore-tag-errors");
    if (!text.isEmpty())
        expected << QStringLiteral("--ti") << text;
    expected << QStringLiteral("-");
#ifdef _WIN32
    // File names on Windows cannot hold a quote, so the destination stays an ordinary path there.
    const QString destination = QStringLiteral("C:\\Out\\x.mp3");
#else
    // Here the destination is the text itself. If that is empty, the list still ends with an empty
    // argument, which the command line has to keep by quoting it.
    const QString destination = text;
#endif
    expected << destination;

    // The list is checked first, without any quoting. The command line must then split into the
    // very same arguments, so a failure in the second check alone points to the quoting.
    QCOMPARE(lameArguments(destination, EncoderSettings{bmVBR, 5, false}, &tags), expected);
    QCOMPARE(split(BuildLameCommandLine(destination, bmVBR, 5, false, &tags)), expected);
}

QTEST_GUILESS_MAIN(TestLameCommandLine)
#include "TestLameCommandLine.moc"
