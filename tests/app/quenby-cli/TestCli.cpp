/*
 * Runs the quenby-cli program the way a user's shell would and checks what comes back: the exit
 * code, the lines on standard output and standard error, and the files left on disk. Tests that
 * need audio write it below one shared temporary folder, start the program through runCli, or
 * through QProcess where the live process, a shell or a second user is needed, and read the
 * results back with decodeMp3, readId3 or plain file access. They share that folder, the
 * environment set up before the first test, and the place of the profile file, which a test that
 * writes it removes again. A function ending in _data fills the table whose rows QFETCH hands to
 * the function of the same name.
 */
#include "CliRun.h"
#include "FileContents.h"
#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test calls the private slots on one object in the order they are declared. Sources and MP3s
// of earlier tests are still there when a later one runs, so every test keeps to sub-folder names
// of its own: a song.mp3 left by another test would change which name the program picks.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole object, not one for each test or row. Tests whose rows must not
    // meet each other's files therefore put the row's values into the path, as in signal15 for
    // SIGTERM or shut4 for access 4.
    TestFolder FDir;
    // Kept as a member because tagsReadBack looks into it after a run, to show that the program
    // left nothing there.
    QString FTemporaryFolder; // the TMPDIR every run of the program gets

    // Writes a test FLAC of the given length at a path relative to FDir and returns its full path.
    // When the write fails the result is an empty string, so a caller that wants the fault
    // reported where it happens checks isEmpty().
    QString flac(const QString& relative, double seconds = 0.3)
    {
        const QString file = FDir.filePath(relative);
        // The path may hold several new levels, as in lib/Music/Artist/Album/01 Song.flac; mkpath
        // makes all of them and also succeeds when they exist already.
        QDir().mkpath(QFileInfo(file).path());
        return writeTestFlac(file, {.seconds = seconds}) ? file : QString();
    }

private Q_SLOTS:
    // Qt Test runs this before the first test, and when a check in it fails no test function is
    // run, so nothing is ever tried against the user's own folders or settings.
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // A sub-folder of its own and not FDir itself, so that it can be expected to stay empty
        // whatever the tests write beside it.
        FTemporaryFolder = FDir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(FTemporaryFolder));
        // Inherited by every program the tests start.
        qputenv("TMPDIR", QFile::encodeName(FTemporaryFolder));
        // The profile file is read from here, never from the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("config"))));
    }

    // With no output folder given, each MP3 lands beside its source. Two further runs take a.flac
    // alone: the first finds the MP3 made from it and leaves it, the second finds foreign bytes
    // under that name and has to write a (2).mp3.
    void convertsNextToSources()
    {
        const QString a = flac(QStringLiteral("next/a.flac"));
        const QString b = flac(QStringLiteral("next/b.flac"));
        const CliRun run = runCli({a, b});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(
            QStringLiteral("converted: %1 -> %2").arg(a, FDir.filePath(QStringLiteral("next/a.mp3")))));
        QVERIFY(decodeMp3(FDir.filePath(QStringLiteral("next/b.mp3"))).ok);
        // The same command again finds the MP3 it made from this very source up to date; a file
        // that is not that MP3 is never overwritten: the next free number is taken.
        const QByteArray made = readFile(FDir.filePath(QStringLiteral("next/a.mp3")));
        CliRun again = runCli({a});
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.out.contains(QStringLiteral("up to date: %1").arg(a)));
        // The exit code and the line alone would not show a second encoding under another name or
        // over the old file, so the numbered name must be missing and the bytes must be unchanged.
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("next/a (2).mp3"))));
        QCOMPARE(readFile(FDir.filePath(QStringLiteral("next/a.mp3"))), made);
        // Same folder and same name, but the content is no longer the MP3 made from a.flac, so the
        // next run must treat the name as taken.
        QVERIFY(writeFile(FDir.filePath(QStringLiteral("next/a.mp3")), "the user's own"));
        QCOMPARE(runCli({a}).exitCode, 0);
        QVERIFY(QFileInfo::exists(FDir.filePath(QStringLiteral("next/a (2).mp3"))));
        QCOMPARE(readFile(FDir.filePath(QStringLiteral("next/a.mp3"))), QByteArray("the user's own"));
    }

    // Two sources with one file name meet in a folder that does not exist yet, three levels deep.
    // The test fixes no job count and so does not say which source gets x.mp3 and which x (2).mp3,
    // only that both names are there.
    void outputFolderIsCreatedAndNamesStayUnique()
    {
        const QString x1 = flac(QStringLiteral("one/x.flac"));
        const QString x2 = flac(QStringLiteral("two/x.flac"));
        const QString out = FDir.filePath(QStringLiteral("out/deep/er"));
        const CliRun run = runCli({QStringLiteral("--output-dir"), out, x1, x2});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/x.mp3")));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/x (2).mp3")));
    }

    // A numbered name never takes the name another file of the run wants, whichever file ends
    // first: here x.flac, short, ends long before "x (2).flac".
    void numberedNamesDoNotDependOnTiming()
    {
        // The name x.mp3 is taken by a foreign file, so x.flac needs a number. With 0.2 s of sound
        // against 6 s it ends first, and at that moment x (2).mp3 is still free on disk. That name
        // belongs to x (2).flac, however, so x.flac has to go on to x (3).mp3.
        const QString x = flac(QStringLiteral("timing/x.flac"), 0.2);
        const QString x2 = flac(QStringLiteral("timing/x (2).flac"), 6.0);
        const QString out = FDir.filePath(QStringLiteral("timing-out"));
        QVERIFY(QDir().mkpath(out));
        QFile taken(out + QStringLiteral("/x.mp3"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("the old MP3");
        taken.close();
        // Two jobs let both files be encoded at the same time, so that the short one can end
        // first. With one job the order of the list would decide, and the case would not arise.
        const CliRun run =
            runCli({QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-o"), out, x, x2});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("converted: %1 -> %2/x (3).mp3").arg(x, out)),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("converted: %1 -> %2/x (2).mp3").arg(x2, out)),
                 qPrintable(run.out));
    }

    // A folder given without -r yields the visible audio files of its first level. The hidden
    // file, the one in the sub-folder and the text file each stand for one kind of entry that must
    // stay out.
    void foldersAreScannedByTheListRules()
    {
        flac(QStringLiteral("scan/a.flac"));
        flac(QStringLiteral("scan/.hidden.flac"));
        flac(QStringLiteral("scan/sub/deep.flac"));
        QFile text(FDir.filePath(QStringLiteral("scan/notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        const QString folder = FDir.filePath(QStringLiteral("scan"));
        // The same file named twice is converted once.
        const CliRun run = runCli({folder, folder + QStringLiteral("/a.flac")});
        QCOMPARE(run.exitCode, 0);
        // One count covers everything that could go wrong here: a.flac taken twice, from the
        // folder and by its name, or one of the three unwanted files taken at all.
        QCOMPARE(run.out.count(QStringLiteral("converted:")), 1);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/.hidden.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sub/deep.mp3")));
    }

    // The broken file stands first in the list, so the test also shows that a failure does not
    // keep the files after it from being converted.
    void failuresAreReportedWithTheirReason()
    {
        const QString good = flac(QStringLiteral("mixed/good.flac"));
        const QString bad = FDir.filePath(QStringLiteral("mixed/bad.flac"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not audio");
        file.close();
        const CliRun run = runCli({bad, good});
        QCOMPARE(run.exitCode, 1);
        // The text looked for ends after the second colon and its space, which fixes the form of
        // the line but leaves the wording of the reason open.
        QVERIFY(run.out.contains(QStringLiteral("failed: %1: ").arg(bad)));
        QVERIFY(run.out.contains(QStringLiteral("converted: %1").arg(good)));
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("mixed/bad.mp3"))));
    }

    // Each row is a command line that must be refused, with a phrase its message must contain. The
    // phrase is only a part of the message, so the words around it may change without touching the
    // table.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // what the error must say
        const auto row = [](const char* name, QStringList arguments, const char* message) {
            QTest::newRow(name) << arguments << QString::fromUtf8(message);
        };
        // This function never creates the file. The rows expect a complaint about the options, so
        // a missing source must not hide it.
        const QString a = QStringLiteral("a.flac");
        row("nothing", {}, "no files given");
        row("unknown option", {QStringLiteral("--bitrate=320"), a}, "bitrate");
        row("no FLAC file", {QStringLiteral("song.mp3")}, "nothing to convert");
        // A device cannot hold a folder, so creating one below /dev/null fails for every user. A
        // folder without write permission would not do, because root may write there all the same.
        row("output folder under a file",
            {QStringLiteral("--output-dir"), QStringLiteral("/dev/null/out"), a},
            "cannot create the output folder");
        // 10 is the first whole number past the end of the range, so an upper bound that is off by
        // one would be noticed.
        row("quality too high", {QStringLiteral("--vbr"), QStringLiteral("10"), a}, "from 0 (best) to 9");
        row("quality not a number", {QStringLiteral("--vbr"), QStringLiteral("high"), a},
            "from 0 (best) to 9");
        // 100 lies inside the span of bitrates but between two that exist, 96 and 112. A check of
        // the lowest and highest value alone would let it pass.
        row("bitrate not the encoder's", {QStringLiteral("--cbr"), QStringLiteral("100"), a}, "96, 112, 128");
        row("average bitrate too low", {QStringLiteral("--abr"), QStringLiteral("4"), a}, "from 8 to 320");
        // Either option is valid by itself, so only the combination can be what is refused.
        row("two modes",
            {QStringLiteral("--vbr"), QStringLiteral("2"), QStringLiteral("--cbr"), QStringLiteral("128"), a},
            "one of --vbr, --cbr and --abr");
        row("no jobs", {QStringLiteral("--jobs"), QStringLiteral("0"), a}, "from 1 to 256");
        row("unknown encoder", {QStringLiteral("--encoder"), QStringLiteral("lamer"), a}, "library or lame");
        row("unknown existing choice", {QStringLiteral("--existing"), QStringLiteral("replace"), a},
            "number, skip or overwrite");
        row("two ID3 versions", {QStringLiteral("--id3v2.3"), QStringLiteral("--id3v2.4"), a},
            "one of --id3v2.3 and --id3v2.4");
        row("cover size too small", {QStringLiteral("--cover-size"), QStringLiteral("8"), a},
            "from 16 to 10000");
        // A question mark is a single character, so this row tests which characters are allowed,
        // and the next row tests the length.
        row("refused replacement", {QStringLiteral("--replace-with"), QStringLiteral("?"), a},
            "one character that names may hold");
        row("replacement of two characters", {QStringLiteral("--replace-with"), QStringLiteral("__"), a},
            "one character that names may hold");
        // The message lists the profiles that exist. Only car and phone are there while the
        // private configuration folder holds no profile file, which is one reason why the tests
        // that write such a file have to remove it.
        row("no such profile", {QStringLiteral("--profile"), QStringLiteral("boat"), a},
            "no profile \"boat\" (there are: car, phone)");
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const CliRun run = runCli(arguments);
        // 2 marks a command line that was refused, as opposed to the 1 of a run in which a file
        // failed.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // WAV and AIFF files of a library are converted as its FLAC files are, their LIST/INFO and ID3
    // tags arriving in the MP3s as Vorbis comments do; --only-flac leaves them, as before.
    void convertsWavAndAiffBesideFlac_data()
    {
        QTest::addColumn<bool>("onlyFlac");
        QTest::newRow("FLAC, WAV and AIFF") << false;
        QTest::newRow("--only-flac") << true;
    }
    // Both rows write the same three sources again and differ in the option and the output folder.
    // The sources get different containers and channel counts, so an MP3 made from the wrong one
    // would show.
    void convertsWavAndAiffBesideFlac()
    {
        QFETCH(bool, onlyFlac);
        const QString library = FDir.filePath(QStringLiteral("rips/Library"));
        const QString album = library + QStringLiteral("/Album/");
        QDir().mkpath(album);
        // The title is Cyrillic so that tag text read in the wrong encoding does not go unnoticed;
        // plain ASCII would look right in nearly any of them.
        const QList<std::pair<QString, QString>> tags = {{QStringLiteral("TITLE"), QStringLiteral("Пісня")},
                                                         {QStringLiteral("ARTIST"), QStringLiteral("Artist")},
                                                         {QStringLiteral("ALBUM"), QStringLiteral("Album")},
                                                         {QStringLiteral("TRACKNUMBER"), QStringLiteral("2")},
                                                         {QStringLiteral("DATE"), QStringLiteral("2001")}};
        using Container = TestPcmOptions::Container;
        QVERIFY(writeTestPcm(album + QStringLiteral("a.wav"), {.seconds = 0.5, .tags = tags}));
        // Mono and 24 bits are set here, while a.wav keeps the writer's defaults and is expected
        // to come out with two channels below.
        QVERIFY(writeTestPcm(album + QStringLiteral("b.aiff"), {.container = Container::Aiff,
                                                                .channels = 1,
                                                                .bitsPerSample = 24,
                                                                .seconds = 0.5,
                                                                .tags = tags}));
        QVERIFY(writeTestFlac(album + QStringLiteral("c.flac"), {.seconds = 0.5}));
        // A folder for each row, since the MP3s of the first row would otherwise be counted in the
        // second, where c.mp3 must be the only one.
        const QString out =
            FDir.filePath(onlyFlac ? QStringLiteral("rips/only-flac") : QStringLiteral("rips/all"));
        QStringList arguments{QStringLiteral("-r"), QStringLiteral("-o"), out, library};
        if (onlyFlac)
            arguments.prepend(QStringLiteral("--only-flac"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        // With -r the tree below the output folder starts with the given folder's own name, so
        // rips/Library/Album/a.wav becomes rips/all/Library/Album/a.mp3.
        const QString mp3s = out + QStringLiteral("/Library/Album/");
        // The names stand in alphabetical order because QDir lists entries sorted by name.
        // Comparing whole lists also catches a file too many.
        const QStringList wanted =
            onlyFlac ? QStringList{QStringLiteral("c.mp3")}
                     : QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")};
        QCOMPARE(QDir(mp3s).entryList(QDir::Files), wanted);
        for (const QString& name : QDir(mp3s).entryList(QDir::Files)) {
            const DecodedMp3 decoded = decodeMp3(mp3s + name);
            // An MP3 consists of frames of a fixed number of samples, so its length only comes
            // near the 0.5 s of the source; a tenth of a second allows for that.
            QVERIFY2(decoded.ok && std::abs(decoded.seconds - 0.5) < 0.1, qPrintable(name));
            // The test gives c.flac no tags, so there are no frames to compare.
            if (name == QStringLiteral("c.mp3"))
                continue;
            QCOMPARE(decoded.channels, name == QStringLiteral("a.mp3") ? 2 : 1);
            const QJsonObject frames = readId3(mp3s + name);
            QCOMPARE(frames.value(QStringLiteral("TIT2")).toString(), QStringLiteral("Пісня"));
            QCOMPARE(frames.value(QStringLiteral("TPE1")).toString(), QStringLiteral("Artist"));
            QCOMPARE(frames.value(QStringLiteral("TALB")).toString(), QStringLiteral("Album"));
            QCOMPARE(frames.value(QStringLiteral("TRCK")).toString(), QStringLiteral("2"));
            // No version option is given, so the tag is ID3v2.3, which keeps the year in TYER. In
            // ID3v2.4 the date would stand in TDRC.
            QCOMPARE(frames.value(QStringLiteral("TYER")).toString(), QStringLiteral("2001"));
        }
        // A file named as a WAV that holds no audio it decodes says so in its own terms.
        QVERIFY(writeFile(album + QStringLiteral("d.wav"), "not audio"));
        const CliRun bad = runCli({QStringLiteral("-o"), out, album + QStringLiteral("d.wav")});
        QCOMPARE(bad.exitCode, 1);
        // The reason for a single file belongs to that file's line on standard output, so it is
        // looked for there and not on standard error.
        QVERIFY2(bad.out.contains(QStringLiteral("The file is not WAV audio")), qPrintable(bad.out));
        // The rows share the library folder. Left in place, the broken file would be picked up by
        // a later row that takes WAV files and would fail its run.
        QFile::remove(album + QStringLiteral("d.wav"));
    }

    // x.flac and x.wav side by side want one MP3 name: the one that ends later is numbered, which
    // one after another is the later one in the list.
    void wavBesideFlacOfOneNameIsNumbered()
    {
        const QString folder = FDir.filePath(QStringLiteral("same-name"));
        QDir().mkpath(folder);
        QVERIFY(writeTestFlac(folder + QStringLiteral("/x.flac"), {.seconds = 0.3}));
        QVERIFY(writeTestPcm(folder + QStringLiteral("/x.wav"), {.seconds = 0.6}));
        // One job makes the order certain: x.flac comes before x.wav in the scanned folder, ends
        // first and takes x.mp3, which leaves x (2).mp3 for x.wav.
        const CliRun run = runCli({QStringLiteral("-j"), QStringLiteral("1"), folder});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("converted: %1/x.flac -> %1/x.mp3").arg(folder)),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("converted: %1/x.wav -> %1/x (2).mp3").arg(folder)),
                 qPrintable(run.out));
        // The sources differ in length, 0.3 s and 0.6 s, so the length proves that the numbered
        // file holds the sound of the WAV and not that of the FLAC.
        QVERIFY(std::abs(decodeMp3(folder + QStringLiteral("/x (2).mp3")).seconds - 0.6) < 0.1);
    }

    // Every field a tagged library holds reaches the MP3 in either version, text in any script
    // intact under the C locale, and mutagen, ffprobe and (in ID3v2.3) id3lib read it without a
    // complaint; several comments arrive in the COMM frame players read.
    void tagsReadBack_data()
    {
        QTest::addColumn<bool>("id3v23");
        QTest::newRow("ID3v2.4") << false;
        QTest::newRow("ID3v2.3") << true;
    }
    // Converts one richly tagged FLAC per row and reads the tag back in three ways: frame by frame
    // through readId3, then with ffprobe, then with the id3v2 program. The last two may not be
    // installed and then skip the remainder of the row, so the exact comparison, which covers
    // every frame, comes first.
    void tagsReadBack()
    {
        QFETCH(bool, id3v23);
        // Both rows use this one source. The row that runs first writes it and the next finds it
        // there, so the two MP3s differ by tag version alone.
        const QString source = FDir.filePath(QStringLiteral("tags/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        // Real images: ffprobe decodes them and would complain about anything else.
        const QByteArray png =
            QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000002000000020103000000"
                                "48789f6700000006504c5445ff0000ffffff411d34110000000c494441"
                                "5408d7636060600000000400012734270a0000000049454e44ae426082");
        // A second picture in another format, so that the type and the bytes in each APIC frame
        // tell which of the two pictures ended up there.
        const QByteArray gif =
            QByteArray::fromHex("47494638396110001000f00000ff000000000021f90400000000002c0000"
                                "00001000100000020e848fa9cbed0fa39cb4da8bb33e05003b");
        // Each part of the title breaks in a different way when text is mishandled: Cyrillic and
        // Chinese letters under the C locale, the emoji where a UTF-16 surrogate pair is split,
        // and the quotes and backslash where text is quoted or escaped on its way.
        const QByteArray title = "Пісня 歌 🎵 \"quoted\" back\\";
        // QUENBY_* comments are Quenby's own records, never taken from a source.
        if (!QFileInfo::exists(source))
            QVERIFY(writeTaggedFlac(source, false,
                                    {"TITLE=" + title,
                                     "ARTIST=Один",
                                     "ARTIST=二 🎸",
                                     "ALBUM=Альбом 専輯",
                                     "ALBUMARTIST=Various",
                                     "DATE=2019-05-03",
                                     "ORIGINALDATE=1970-01-02",
                                     "TRACKNUMBER=3",
                                     "TRACKTOTAL=12",
                                     "DISCNUMBER=1",
                                     "DISCTOTAL=2",
                                     "GENRE=Jazz",
                                     "GENRE=Rock",
                                     "COMPOSER=Comp",
                                     "LYRICIST=Lyr",
                                     "CONDUCTOR=Cond",
                                     "COMMENT=Коментар",
                                     "COMMENT=Second comment",
                                     "LYRICS=Line one",
                                     "ISRC=USXXX1234567",
                                     "BPM=120",
                                     "COMPILATION=1",
                                     "TITLESORT=Title Sort",
                                     "ARTISTSORT=Artist Sort",
                                     "ALBUMSORT=Album Sort",
                                     "ALBUMARTISTSORT=Various Sort",
                                     "COMPOSERSORT=Comp Sort",
                                     "LABEL=Label",
                                     "CATALOGNUMBER=CAT-1",
                                     "MUSICBRAINZ_TRACKID=track-id",
                                     "MUSICBRAINZ_ALBUMID=album-id",
                                     "MUSICBRAINZ_ARTISTID=artist-id",
                                     "REPLAYGAIN_TRACK_GAIN=-6.50 dB",
                                     "REPLAYGAIN_TRACK_PEAK=0.988",
                                     "REPLAYGAIN_ALBUM_GAIN=-7.00 dB",
                                     "REPLAYGAIN_ALBUM_PEAK=0.999",
                                     "MOOD=calm",
                                     "CUSTOM_KEY=custom value",
                                     "QUENBY_SOURCE=Music/song.flac",
                                     "quenby_copy=0123456789abcdef0123456789abcdef"},
                                    {{4, "image/gif", "", gif}, {3, "image/png", "", png}},
                                    // A second: ffprobe doubts that a shorter MP3 is one.
                                    44100));
        // Both rows make song.mp3 from the same source. In a shared folder the second run would
        // meet the MP3 of the first instead of starting fresh.
        const QString out = FDir.filePath(id3v23 ? QStringLiteral("tags/v23") : QStringLiteral("tags/v24"));
        QStringList arguments{QStringLiteral("-o"), out, source};
        // Only the 2.4 row names its version. The 2.3 row gives no version option and so also
        // checks that ID3v2.3 is what a plain run writes.
        if (!id3v23)
            arguments.prepend(QStringLiteral("--id3v2.4"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        const QString mp3 = out + QStringLiteral("/song.mp3");

        // Frame, its text in 2.4 and in 2.3 (empty: no such frame).
        const QChar nul(0);
        // Several values of one field are joined by a zero character in 2.4 and by a slash in 2.3,
        // so the two GENRE comments read Jazz/Rock there. The date 2019-05-03 stays whole in TDRC
        // but is split in 2.3 into TYER 2019 and TDAT 0305, the day before the month.
        const QList<std::array<QString, 3>> table = {
            {u"version"_qs, u"2.4"_qs, u"2.3"_qs},
            {u"TIT2"_qs, QString::fromUtf8(title), QString::fromUtf8(title)},
            {u"TPE1"_qs, u"Один"_qs + nul + u"二 🎸"_qs, u"Один/二 🎸"_qs},
            {u"TALB"_qs, u"Альбом 専輯"_qs, u"Альбом 専輯"_qs},
            {u"TPE2"_qs, u"Various"_qs, u"Various"_qs},
            {u"TDRC"_qs, u"2019-05-03"_qs, {}},
            {u"TYER"_qs, {}, u"2019"_qs},
            {u"TDAT"_qs, {}, u"0305"_qs},
            {u"TDOR"_qs, u"1970-01-02"_qs, {}},
            {u"TORY"_qs, {}, u"1970"_qs},
            {u"TXXX:ORIGINALDATE"_qs, {}, u"1970-01-02"_qs}, // TORY holds the year alone
            {u"TRCK"_qs, u"3/12"_qs, u"3/12"_qs},
            {u"TPOS"_qs, u"1/2"_qs, u"1/2"_qs},
            {u"TCON"_qs, u"Jazz"_qs + nul + u"Rock"_qs, u"Jazz/Rock"_qs},
            {u"TCOM"_qs, u"Comp"_qs, u"Comp"_qs},
            {u"TEXT"_qs, u"Lyr"_qs, u"Lyr"_qs},
            {u"TPE3"_qs, u"Cond"_qs, u"Cond"_qs},
            {u"COMM::XXX"_qs, u"Коментар\nSecond comment"_qs, u"Коментар\nSecond comment"_qs},
            {u"USLT::XXX"_qs, u"Line one"_qs, u"Line one"_qs},
            {u"TSRC"_qs, u"USXXX1234567"_qs, u"USXXX1234567"_qs},
            {u"TBPM"_qs, u"120"_qs, u"120"_qs},
            {u"TCMP"_qs, u"1"_qs, u"1"_qs},
            {u"TSOT"_qs, u"Title Sort"_qs, u"Title Sort"_qs},
            {u"TSOP"_qs, u"Artist Sort"_qs, u"Artist Sort"_qs},
            {u"TSOA"_qs, u"Album Sort"_qs, u"Album Sort"_qs},
            {u"TSO2"_qs, u"Various Sort"_qs, u"Various Sort"_qs},
            {u"TSOC"_qs, u"Comp Sort"_qs, u"Comp Sort"_qs},
            {u"TPUB"_qs, u"Label"_qs, u"Label"_qs},
            {u"TXXX:CATALOGNUMBER"_qs, u"CAT-1"_qs, u"CAT-1"_qs},
            {u"UFID:http://musicbrainz.org"_qs, u"track-id"_qs, u"track-id"_qs},
            {u"TXXX:MusicBrainz Album Id"_qs, u"album-id"_qs, u"album-id"_qs},
            {u"TXXX:MusicBrainz Artist Id"_qs, u"artist-id"_qs, u"artist-id"_qs},
            {u"TXXX:REPLAYGAIN_TRACK_GAIN"_qs, u"-6.50 dB"_qs, u"-6.50 dB"_qs},
            {u"TXXX:REPLAYGAIN_TRACK_PEAK"_qs, u"0.988"_qs, u"0.988"_qs},
            {u"TXXX:REPLAYGAIN_ALBUM_GAIN"_qs, u"-7.00 dB"_qs, u"-7.00 dB"_qs},
            {u"TXXX:REPLAYGAIN_ALBUM_PEAK"_qs, u"0.999"_qs, u"0.999"_qs},
            {u"TMOO"_qs, u"calm"_qs, {}},
            {u"TXXX:MOOD"_qs, {}, u"calm"_qs},
            {u"TXXX:CUSTOM_KEY"_qs, u"custom value"_qs, u"custom value"_qs},
            {u"APIC:3"_qs, u"image/png::"_qs + QString::fromLatin1(png.toHex()),
             u"image/png::"_qs + QString::fromLatin1(png.toHex())},
            // One picture per description: the second empty one is numbered.
            {u"APIC:4"_qs, u"image/gif: (2):"_qs + QString::fromLatin1(gif.toHex()),
             u"image/gif: (2):"_qs + QString::fromLatin1(gif.toHex())},
        };
        const QJsonObject frames = readId3(mp3);
        // Gathers the names of the frames this version must have. An empty cell adds no name, so a
        // frame that should be absent shows up as a difference when the two key lists are
        // compared.
        QStringList expectedKeys;
        for (const auto& [frame, version4, version3] : table) {
            const QString& expected = id3v23 ? version3 : version4;
            if (expected.isEmpty())
                continue;
            expectedKeys.append(frame);
            QCOMPARE(frames.value(frame).toString(), expected);
        }
        // What the MP3 was made from, for the next run of the same command.
        expectedKeys.append(u"TXXX:QUENBY_MADE_FROM"_qs);
        // QJsonObject returns its keys sorted, so the expected names must be sorted as well before
        // the lists can be equal.
        expectedKeys.sort();
        // Nothing else: no TLEN, no frame of the encoder's own.
        QCOMPARE(frames.keys(), expectedKeys);

        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        // Skipping ends this row only and marks it as skipped, so a machine without the tool does
        // not report the outside check as passed.
        if (ffprobe.isEmpty())
            QSKIP("ffprobe (Debian package ffmpeg) is not installed");
        QProcess probe;
        // At the level warning ffprobe writes warnings and errors to standard error and nothing
        // else. The empty standard error demanded below therefore means that it had nothing to
        // object to.
        probe.start(ffprobe,
                    {QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-show_entries"),
                     QStringLiteral("format_tags"), QStringLiteral("-of"), QStringLiteral("json"), mp3});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardError()), QString());
        const QJsonObject tags = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                     .object()
                                     .value(QStringLiteral("format"))
                                     .toObject()
                                     .value(QStringLiteral("tags"))
                                     .toObject();
        QCOMPARE(tags.value(QStringLiteral("title")).toString(), QString::fromUtf8(title));
        // The same full date is expected for both versions, so for ID3v2.3 it shows that a reader
        // can put TYER and TDAT back together.
        QCOMPARE(tags.value(QStringLiteral("date")).toString(), QStringLiteral("2019-05-03"));
        QCOMPARE(tags.value(QStringLiteral("comment")).toString(),
                 QStringLiteral("Коментар\nSecond comment"));
        QCOMPARE(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString(), QStringLiteral("-6.50 dB"));
        // Nothing went through a temporary folder: the one the program was given is empty.
        QCOMPARE(QDir(FTemporaryFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // id3lib, which older players and tools are built on, reads no ID3v2.4 tag at all: the
        // reason ID3v2.3 is the default. It prints what is not ASCII as "?": the ASCII fields tell.
        const QString id3v2 = QStandardPaths::findExecutable(QStringLiteral("id3v2"));
        if (id3v2.isEmpty())
            QSKIP("id3v2 (Debian package id3v2, built on id3lib) is not installed");
        QProcess id3lib;
        id3lib.start(id3v2, {QStringLiteral("-l"), mp3});
        QVERIFY(id3lib.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(id3lib.readAllStandardOutput()).split(u'\n');
        // For ID3v2.4 the test expects the tool to report no tag at all, and with nothing listed
        // there is nothing more to compare.
        if (!id3v23) {
            QVERIFY2(lines.contains(mp3 + QStringLiteral(": No ID3 tag")), qPrintable(lines.join(u'\n')));
            return;
        }
        // Frame and the end of its line (id3v2 prints "TRCK (Track number/Position in set): 3/12").
        const QList<std::pair<QString, QString>> seen = {
            {u"TPE2"_qs, u"Various"_qs},
            {u"TYER"_qs, u"2019"_qs},
            {u"TDAT"_qs, u"0305"_qs},
            {u"TORY"_qs, u"1970"_qs},
            {u"TRCK"_qs, u"3/12"_qs},
            {u"TPOS"_qs, u"1/2"_qs},
            {u"TCON"_qs, u"Jazz/Rock (255)"_qs}, // id3lib adds the ID3v1 number it finds: none
            {u"TCOM"_qs, u"Comp"_qs},
            {u"TEXT"_qs, u"Lyr"_qs},
            {u"TPE3"_qs, u"Cond"_qs},
            {u"USLT"_qs, u"()[XXX]: Line one"_qs},
            {u"TSRC"_qs, u"USXXX1234567"_qs},
            {u"TBPM"_qs, u"120"_qs},
            {u"TPUB"_qs, u"Label"_qs},
            {u"TXXX"_qs, u"(CATALOGNUMBER): CAT-1"_qs},
            {u"TXXX"_qs, u"(MusicBrainz Album Id): album-id"_qs},
            {u"TXXX"_qs, u"(REPLAYGAIN_TRACK_GAIN): -6.50 dB"_qs},
            {u"TXXX"_qs, u"(REPLAYGAIN_ALBUM_PEAK): 0.999"_qs},
            {u"TXXX"_qs, u"(MOOD): calm"_qs},
            {u"APIC"_qs, u"()[, 3]: image/png, "_qs + QString::number(png.size()) + u" bytes"_qs},
        };
        for (const std::pair<QString, QString>& frame : seen) {
            // The list holds several TXXX lines, so a frame counts as found when any single line
            // has both its name at the start and its value at the end. Looking only at the first
            // line of that name would miss the others.
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(frame.first + u" ("_qs) && line.endsWith(u"): "_qs + frame.second);
            });
            QVERIFY2(found, qPrintable(frame.first + u' ' + frame.second + u'\n' + lines.join(u'\n')));
        }
        // The comment's second line follows the COMM line.
        const auto comment = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(u"COMM (Comments): ()[XXX]: "_qs);
        });
        // The iterator may be dereferenced only when the COMM line exists and is not the last one,
        // so both are checked against the end before the next line is compared.
        QVERIFY2(comment != lines.end() && std::next(comment) != lines.end() &&
                     *std::next(comment) == u"Second comment"_qs,
                 qPrintable(lines.join(u'\n')));
    }

    // --no-cover keeps the tags but no picture; --no-tags writes no tag at all, also when other tag
    // options are given.
    void tagOptions()
    {
        const QString source = FDir.filePath(QStringLiteral("options/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        // The PNG signature followed by filler. The bytes need not be a picture that can be
        // decoded, because neither run below is meant to write one.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');
        QVERIFY(writeTaggedFlac(source, false, {"TITLE=x"}, {{3, "image/png", "", png}}));
        const QString noCover = FDir.filePath(QStringLiteral("options/no-cover"));
        QCOMPARE(runCli({QStringLiteral("--no-cover"), QStringLiteral("-o"), noCover, source}).exitCode, 0);
        // The whole list of keys is compared: the title, the program's own record and the version
        // entry. A picture frame or anything else extra would fail here.
        QCOMPARE(readId3(noCover + QStringLiteral("/song.mp3")).keys(),
                 (QStringList{QStringLiteral("TIT2"), QStringLiteral("TXXX:QUENBY_MADE_FROM"),
                              QStringLiteral("version")}));

        const QString bare = FDir.filePath(QStringLiteral("options/bare"));
        // The option --id3v1 asks for the very tag that --no-tags rules out, which shows that
        // --no-tags wins.
        QCOMPARE(runCli({QStringLiteral("--no-tags"), QStringLiteral("--id3v1"), QStringLiteral("-o"), bare,
                         source})
                     .exitCode,
                 0);
        const QString mp3 = bare + QStringLiteral("/song.mp3");
        QVERIFY(decodeMp3(mp3).ok);
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An ID3v2 tag opens the file with the letters ID3, while an ID3v1 tag is its last 128
        // bytes and begins with TAG. Both ends have to be looked at to say that there is no tag.
        QVERIFY(file.read(3) != "ID3");
        QVERIFY(file.seek(file.size() - 128) && file.read(3) != "TAG");
    }

    // Old players and car stereos read the ID3v1 tag alone: there the title is its nearest Latin-1
    // spelling, where a dash, an ellipsis or a curly quote once left it blank; ID3v2 keeps it whole.
    void id3v1ForOldPlayers()
    {
        const QString source = FDir.filePath(QStringLiteral("old-player/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        const QByteArray title = "Song – Part 1 … ’live’";
        // The artist has one letter that Latin-1 lacks and one that it holds: ř has to become r
        // while á stays, which gives Dvorák.
        QVERIFY(writeTaggedFlac(source, false, {"TITLE=" + title, "ARTIST=Dvořák"}, {}));
        const QString out = FDir.filePath(QStringLiteral("old-player/car"));
        // No --id3v1 stands on this command line; the built-in car profile brings it along.
        QCOMPARE(
            runCli({QStringLiteral("--profile"), QStringLiteral("car"), QStringLiteral("-o"), out, source})
                .exitCode,
            0);
        const QString mp3 = out + QStringLiteral("/song.mp3");
        const QByteArray v1 = readFile(mp3).right(128);
        QVERIFY(v1.startsWith("TAG"));
        // In ID3v1 the title fills bytes 3 to 32 and the artist bytes 33 to 62, padded with zeros.
        // The respelled title takes 24 of its 30 bytes, the ellipsis having grown to three dots,
        // so nothing is cut off.
        QCOMPARE(v1.mid(3, 30), QByteArray("Song - Part 1 ... 'live'").leftJustified(30, '\0'));
        QCOMPARE(v1.mid(33, 30), QStringLiteral("Dvorák").toLatin1().leftJustified(30, '\0'));
        QCOMPARE(readId3(mp3).value(QStringLiteral("TIT2")).toString(), QString::fromUtf8(title));

        // As id3lib, which older players and tools are built on, shows it.
        const QString id3v2 = QStandardPaths::findExecutable(QStringLiteral("id3v2"));
        if (id3v2.isEmpty())
            QSKIP("id3v2 (Debian package id3v2, built on id3lib) is not installed");
        QProcess id3lib;
        id3lib.start(id3v2, {QStringLiteral("-l"), mp3});
        QVERIFY(id3lib.waitForFinished(60000));
        const QString shown = QString::fromLatin1(id3lib.readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("Title  : Song - Part 1 ... 'live'")), qPrintable(shown));
    }

    // A picture that is not an image is left out with a warning; the file still converts.
    void refusedPictureIsLeftOut()
    {
        const QString source = FDir.filePath(QStringLiteral("refused/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        // The picture is declared as image/png but its bytes are plain text, so it can be refused
        // only by looking at the content and not at the declared type.
        QVERIFY(writeTaggedFlac(source, false, {"TITLE=x"},
                                {{3, "image/png", "", QByteArray("no image at all")}}));
        const CliRun run = runCli({source});
        // A picture left out does not make the file a failed one: the notice goes to standard
        // error and the exit code stays 0.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(QStringLiteral("left out: it is not an image")), qPrintable(run.err));
        const QJsonObject frames = readId3(FDir.filePath(QStringLiteral("refused/song.mp3")));
        QCOMPARE(frames.value(QStringLiteral("TIT2")).toString(), QStringLiteral("x"));
        QVERIFY(!frames.contains(QStringLiteral("APIC:3")));
    }

    // -r rebuilds the tree below the output folder, starting with the given folder's own name.
    void recursiveTree()
    {
        flac(QStringLiteral("lib/Music/Artist/Album/01 Song.flac"));
        flac(QStringLiteral("lib/Music/top.flac"));
        // A file in a hidden folder, which -r must not enter. The output folder below must not get
        // a folder of that name either.
        flac(QStringLiteral("lib/Music/.hidden/h.flac"));
        const QString out = FDir.filePath(QStringLiteral("lib/mp3"));
        const CliRun run = runCli(
            {QStringLiteral("-r"), QStringLiteral("-o"), out, FDir.filePath(QStringLiteral("lib/Music"))});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(decodeMp3(out + QStringLiteral("/Music/Artist/Album/01 Song.mp3")).ok);
        QVERIFY(decodeMp3(out + QStringLiteral("/Music/top.mp3")).ok);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/Music/.hidden")));
        // The hidden file is not even counted as skipped: of the three files written, the closing
        // line knows two.
        QVERIFY(run.err.contains(QStringLiteral("2 converted, 0 skipped, 0 failed")));
    }

    // What happens to an MP3 that exists, for each choice, also when the new conversion fails.
    void existingChoices_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("sourceWorks");
        QTest::addColumn<QString>("line");     // how the file is reported
        QTest::addColumn<bool>("oldKept");     // the old MP3 still holds its bytes
        QTest::addColumn<QString>("numbered"); // a "(2)" file is written
        QTest::newRow("number") << "number" << true << "converted:" << true << "yes";
        QTest::newRow("skip") << "skip" << true << "skipped:" << true << "no";
        QTest::newRow("overwrite") << "overwrite" << true << "converted:" << false << "no";
        // With overwrite, only a finished conversion may take the place of the old MP3. When the
        // source cannot be decoded, the old bytes must still be there and no numbered file may
        // appear.
        QTest::newRow("overwrite, conversion fails") << "overwrite" << false << "failed:" << true << "no";
    }
    void existingChoices()
    {
        QFETCH(QString, choice);
        QFETCH(bool, sourceWorks);
        // Two rows have the choice overwrite, so the choice alone would give them one folder; the
        // state of the source is part of the name too.
        const QString folder = FDir.filePath(QStringLiteral("existing-%1-%2").arg(choice).arg(sourceWorks));
        const QString source = folder + QStringLiteral("/song.flac");
        QDir().mkpath(folder);
        if (sourceWorks) {
            QVERIFY(writeTestFlac(source, {.seconds = 0.3}));
        } else {
            // The file object lives in this block only, and its end closes the file, so the bytes
            // are on disk before the program reads them.
            QFile bad(source);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("not audio");
        }
        const QString old = folder + QStringLiteral("/song.mp3");
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write("the old MP3");
        oldFile.close();

        const CliRun run = runCli({QStringLiteral("--existing"), choice, source});
        QFETCH(QString, line);
        QFETCH(bool, oldKept);
        QFETCH(QString, numbered);
        QVERIFY2(run.out.startsWith(line), qPrintable(run.out));
        // The old text is 11 bytes long and a real MP3 of 0.3 s is far larger, so the size is
        // enough to tell whether it was kept.
        QCOMPARE(QFileInfo(old).size() == 11, oldKept);
        if (!oldKept)
            QVERIFY(decodeMp3(old).ok);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/song (2).mp3")),
                 numbered == QStringLiteral("yes"));
        // Temporary files lie in the output folder under hidden names beginning with .quenby-, so
        // they are listed only with QDir::Hidden. No row, not even the failing one, may leave any.
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The bitrate options reach the encoder: a constant bitrate is measured from the file.
    void qualityOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("kbps");
        QTest::newRow("constant 320") << QStringList{QStringLiteral("--cbr"), QStringLiteral("320")} << 320;
        QTest::newRow("constant 64") << QStringList{QStringLiteral("--cbr"), QStringLiteral("64")} << 64;
    }
    void qualityOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(int, kbps);
        // Six seconds make the file long enough for its average to come near the nominal bitrate,
        // so that the fixed parts of an MP3 weigh little.
        const QString source = flac(QStringLiteral("quality/%1.flac").arg(kbps), 6.0);
        const QString out = FDir.filePath(QStringLiteral("quality/out-%1").arg(options.join(u'-')));
        QCOMPARE(runCli(options + QStringList{QStringLiteral("--no-tags"), QStringLiteral("-o"), out, source})
                     .exitCode,
                 0);
        const QString mp3 = out + QStringLiteral("/%1.mp3").arg(kbps);
        // Bytes times 8, divided by 6 seconds and by 1000, are kbit/s: at 320 the file has about
        // 240000 bytes. Tags would be counted as sound, hence --no-tags in the run. The tolerance
        // of 12 percent is 38.4 kbit/s at 320 and 7.68 at 64.
        const double measured = static_cast<double>(QFileInfo(mp3).size()) * 8.0 / 6.0 / 1000.0;
        QVERIFY2(qAbs(measured - kbps) <= kbps * 0.12, qPrintable(QString::number(measured)));
    }

    // Either encoder writes, from a 24-bit source, the bytes of `flac -dc | lame -V 5 -`. The library
    // needs no program: without `lame` on the search path only --encoder lame (given, or from a
    // profile) fails.
    void encodersWriteWhatThePipeWrites()
    {
        const QString source = FDir.filePath(QStringLiteral("encoders/deep.flac"));
        QVERIFY(QDir().mkpath(QFileInfo(source).path()));
        QVERIFY(writeTestFlac(source, {.bitsPerSample = 24, .seconds = 1.5}));
        const QString reference = FDir.filePath(QStringLiteral("encoders/pipe.mp3"));
        QProcess pipe;
        // The paths reach the shell as $1 and $2 and are not pasted into the script, so no
        // character in them needs escaping. The word sh after the script is its $0.
        pipe.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("flac -dcs \"$1\" | lame -V 5 - \"$2\""),
                    QStringLiteral("sh"), source, reference});
        QVERIFY(pipe.waitForFinished(60000) && pipe.exitCode() == 0);
        const QByteArray expected = readFile(reference);
        QVERIFY(!expected.isEmpty());

        // An empty folder used as the search path, on which no program called lame can be found.
        const QString noLame = FDir.filePath(QStringLiteral("encoders/empty-path"));
        QVERIFY(QDir().mkpath(noLame));
        const QString library = FDir.filePath(QStringLiteral("encoders/library"));
        // The library run gets the empty search path, so the equal bytes below also show that it
        // needed no lame program. With --no-tags the file is the bare MP3 stream, which is what
        // the pipe writes.
        const CliRun first = runCli({QStringLiteral("--no-tags"), QStringLiteral("-o"), library, source},
                                    {.searchPath = noLame});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(readFile(library + QStringLiteral("/deep.mp3")), expected);

        const QString program = FDir.filePath(QStringLiteral("encoders/program"));
        const QStringList withProgram{QStringLiteral("--encoder"),
                                      QStringLiteral("lame"),
                                      QStringLiteral("--no-tags"),
                                      QStringLiteral("-o"),
                                      program,
                                      source};
        QCOMPARE(runCli(withProgram).exitCode, 0);
        QCOMPARE(readFile(program + QStringLiteral("/deep.mp3")), expected);
        // The command is the one that has just succeeded and only the search path differs, so the
        // missing program is the only possible cause of the failure.
        const CliRun missing = runCli(withProgram, {.searchPath = noLame});
        // The test accepts the message on either stream and any exit code but 0; what counts is
        // that the run does not quietly fall back to the library.
        QVERIFY2(missing.exitCode != 0 &&
                     (missing.out + missing.err).contains(QStringLiteral("was not found")),
                 qPrintable(missing.out + missing.err));

        const QString file = FDir.filePath(QStringLiteral("config/Vellmore/quenby-cli-profiles.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        {
            // The inner block closes the file, so the profile is on disk before the program is
            // started.
            QFile conf(file);
            QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    conf.write("[old]\nencoder=lame\n") > 0);
        }
        const CliRun fromProfile =
            runCli({QStringLiteral("--profile"), QStringLiteral("old"), QStringLiteral("--no-tags"),
                    QStringLiteral("-o"), FDir.filePath(QStringLiteral("encoders/profile")), source},
                   {.searchPath = noLame});
        // Removed before the checks, because a failed check leaves the function at once and a
        // profile file left behind would change the profiles that other tests see.
        QVERIFY(QFile::remove(file));
        QVERIFY2(fromProfile.exitCode != 0 &&
                     (fromProfile.out + fromProfile.err).contains(QStringLiteral("was not found")),
                 qPrintable(fromProfile.out + fromProfile.err));
    }

    // A profile from the user's file: its options apply, those given on the command line win (the
    // same option, or an alternative of it), a user's profile replaces a built-in one, and a fault
    // in the file is a usage error that names it.
    void profilesFromTheSettingsFile()
    {
        const QString file = FDir.filePath(QStringLiteral("config/Vellmore/quenby-cli-profiles.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        // Replaces the whole file and reports success only when every byte was accepted. The file
        // is closed on return, so the next run reads the new text.
        const auto writeProfiles = [&](const QByteArray& text) {
            QFile conf(file);
            return conf.open(QIODevice::WriteOnly | QIODevice::Truncate) && conf.write(text) == text.size();
        };
        // The section phone has the name of a built-in profile and sets id3v1 alone. It replaces
        // that profile as a whole, which is why the list below shows nothing else for it.
        QVERIFY(writeProfiles("[stick]\nabr=256\nportable-names=true\nreplace-with=-\nexisting=skip\n"
                              "[phone]\nid3v1=true\n"));

        const CliRun list = runCli({QStringLiteral("--list-profiles")});
        QCOMPARE(list.exitCode, 0);
        // Each line ends with the origin of the profile, built in or the path of the file. The
        // options do not follow the file's order: existing stands last in the section stick but
        // second in its line here.
        QCOMPARE(list.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{
                     QStringLiteral(
                         "car: --id3v2.3 --id3v1 --cover-size=500 --portable-names --copy-art (built in)"),
                     QStringLiteral("phone: --id3v1 (%1)").arg(file),
                     QStringLiteral("stick: --abr=256 --existing=skip --portable-names "
                                    "--replace-with=- (%1)")
                         .arg(file)}));

        // The question mark is a character that portable names may not hold, so the name shows
        // which replacement applied: a+.mp3 with the command line's plus sign, a-.mp3 with the
        // profile's dash.
        const QString source = flac(QStringLiteral("profile/a?.flac"), 6.0);
        const QString out = FDir.filePath(QStringLiteral("profile/out"));
        // The option --cbr 64 meets the profile's abr=256 as an alternative, and --replace-with
        // meets the same option in the profile; both times the command line must win. The options
        // portable-names and existing=skip come from the profile alone.
        const QStringList arguments{QStringLiteral("--profile"),
                                    QStringLiteral("stick"),
                                    QStringLiteral("--cbr"),
                                    QStringLiteral("64"),
                                    QStringLiteral("--replace-with"),
                                    QStringLiteral("+"),
                                    QStringLiteral("-o"),
                                    out,
                                    source};
        const CliRun first = runCli(arguments);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        const QString mp3 = out + QStringLiteral("/a+.mp3");
        QVERIFY2(first.out.contains(QStringLiteral("renamed: %1/a?.mp3 -> %2").arg(out, mp3)),
                 qPrintable(first.out));
        // Measured as in qualityOptions: 64 kbit/s for 6 s are about 48000 bytes. The profile's
        // average of 256 would give about four times as much, far outside the tolerance.
        const double kbps = static_cast<double>(QFileInfo(mp3).size()) * 8.0 / 6.0 / 1000.0;
        QVERIFY2(qAbs(kbps - 64) <= 64 * 0.12, qPrintable(QString::number(kbps)));
        // --existing skip came from the profile too.
        const CliRun second = runCli(arguments);
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.out.contains(QStringLiteral("skipped: ")), qPrintable(second.out));

        // No option is called bitrate, so the profile itself is at fault. The source is good, and
        // exit code 2 must come from the file, which the message names together with the profile
        // and the key.
        QVERIFY(writeProfiles("[stick]\nbitrate=320\n"));
        const CliRun bad = runCli({QStringLiteral("--profile"), QStringLiteral("stick"), source});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(
            bad.err.contains(QStringLiteral("profile stick in %1: unknown option \"bitrate\"").arg(file)),
            qPrintable(bad.err));
        // A value out of range is the profile's fault, also when the command line gives its own.
        QVERIFY(writeProfiles("[stick]\ncover-size=5\n"));
        const CliRun outOfRange = runCli({QStringLiteral("--profile"), QStringLiteral("stick"),
                                          QStringLiteral("--cover-size=500"), source});
        QCOMPARE(outOfRange.exitCode, 2);
        QVERIFY2(outOfRange.err.contains(QStringLiteral("profile stick: --cover-size takes")),
                 qPrintable(outOfRange.err));
        QVERIFY(QFile::remove(file));
    }

    // include= and exclude= in a profile, on several lines, select as --include and --exclude do;
    // an --include on the command line replaces the profile's, whose exclude= still holds.
    void profileSelectsFoldersAndTags()
    {
        const QString file = FDir.filePath(QStringLiteral("config/Vellmore/quenby-cli-profiles.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile conf(file);
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("[rock]\ninclude=Rock/**\ninclude=genre=Jazz, Blues\nexclude=\"**/Live\"\n");
        conf.close();
        const QString root = FDir.filePath(QStringLiteral("select/Music"));
        const QString studio = flac(QStringLiteral("select/Music/Rock/Studio/a.flac"));
        QVERIFY(!flac(QStringLiteral("select/Music/Rock/Live/b.flac")).isEmpty());
        QVERIFY(!flac(QStringLiteral("select/Music/Other/c.flac")).isEmpty());
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Mixed")));
        const QString jazz = root + QStringLiteral("/Mixed/d.flac");
        // Lies outside Rock, so its genre alone can select it. The match has to ignore case in the
        // field's name and value, and has to look past the first GENRE comment to the second.
        QVERIFY(writeTaggedFlac(jazz, false, {"GENRE=Pop", "genre=jazz, blues"}, {}));

        const CliRun list = runCli({QStringLiteral("--list-profiles")});
        QVERIFY2(list.out.contains(QStringLiteral("rock: --include=Rock/** --include=genre=Jazz, Blues "
                                                  "--exclude=**/Live (%1)")
                                       .arg(file)),
                 qPrintable(list.out));
        const QString out = FDir.filePath(QStringLiteral("select/out"));
        const CliRun run = runCli({QStringLiteral("--profile"), QStringLiteral("rock"), QStringLiteral("-r"),
                                   QStringLiteral("-o"), out, root});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(QStringLiteral("converted: %1").arg(studio)));
        QVERIFY(run.out.contains(QStringLiteral("converted: %1").arg(jazz)));
        QCOMPARE(run.out.count(QStringLiteral("converted: ")), 2);
        QVERIFY2(run.err.contains(QStringLiteral("2 converted")), qPrintable(run.err));

        // The two includes given here take the place of both include lines in the profile, so
        // a.flac and d.flac are no longer selected. Rock/Live is asked for but still shut out by
        // the profile's exclude, which leaves c.flac alone.
        const CliRun given =
            runCli({QStringLiteral("--profile"), QStringLiteral("rock"), QStringLiteral("--include"),
                    QStringLiteral("Other"), QStringLiteral("--include"), QStringLiteral("Rock/Live"),
                    QStringLiteral("-r"), QStringLiteral("-o"), FDir.filePath(QStringLiteral("select/given")),
                    root});
        QVERIFY2(given.exitCode == 0, qPrintable(given.err));
        QVERIFY(given.out.contains(QStringLiteral("converted: %1/Other/c.flac").arg(root)));
        QCOMPARE(given.out.count(QStringLiteral("converted: ")), 1);

        // Nothing left to take is said as such; a condition that is none is a usage error.
        const CliRun none = runCli({QStringLiteral("--exclude"), QStringLiteral("*"), QStringLiteral("-r"),
                                    QStringLiteral("-o"), out, root});
        // A selection that leaves nothing over is not a failure, so the code is 0. The message
        // counts all four files of the tree, a, b, c and d.
        QCOMPARE(none.exitCode, 0);
        QVERIFY2(none.err.contains(QStringLiteral("--include and --exclude leave out all 4 file(s)")),
                 qPrintable(none.err));
        const CliRun bad = runCli({QStringLiteral("--include"), QStringLiteral("Live/a=b"), root});
        QCOMPARE(bad.exitCode, 2);
        // The text Live/a=b could be meant as a path or as a tag condition, and it is refused
        // instead of guessed at. The message must contain it with path: in front, the spelling
        // that says which is meant.
        QVERIFY2(bad.err.contains(QStringLiteral("path:Live/a=b")), qPrintable(bad.err));
        QVERIFY(QFile::remove(file));
    }

    // Two runs into one folder with the same names: every MP3 is its own, none is lost.
    void twoRunsIntoOneFolder()
    {
        QStringList first;
        QStringList second;
        for (int i = 0; i < 6; ++i) {
            // Both source folders hold the same six names, track0 to track5, so each MP3 name is
            // wanted once by either process.
            first.append(flac(QStringLiteral("race/a/track%1.flac").arg(i), 0.5));
            second.append(flac(QStringLiteral("race/b/track%1.flac").arg(i), 0.5));
        }
        const QString out = FDir.filePath(QStringLiteral("race/out"));
        QProcess one;
        QProcess two;
        // QProcess is used directly because runCli returns only once the program has ended, while
        // these two have to run at the same time.
        one.start(QStringLiteral(QUENBY_CLI), QStringList{QStringLiteral("-o"), out} + first);
        two.start(QStringLiteral(QUENBY_CLI), QStringList{QStringLiteral("-o"), out} + second);
        QVERIFY(one.waitForFinished(120000) && two.waitForFinished(120000));
        QCOMPARE(one.exitCode(), 0);
        QCOMPARE(two.exitCode(), 0);
        const QString lines = QString::fromUtf8(one.readAllStandardOutput() + two.readAllStandardOutput());
        // A set drops repeats, so 12 entries mean that the two runs together named 12 different
        // files; a file published twice under one name would make it fewer.
        QSet<QString> published;
        for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts))
            published.insert(line.section(QStringLiteral(" -> "), 1));
        QCOMPARE(published.size(), 12);
        for (const QString& mp3 : published)
            QVERIFY2(decodeMp3(mp3).ok, qPrintable(mp3));
        // Hidden files are counted too: more than 12 entries would mean temporary files left over,
        // fewer would mean that one run had overwritten the other's MP3.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 12);
    }

    // SIGTERM, SIGHUP and SIGQUIT stop every worker: no MP3, no temporary file, 128 + the signal.
    void signalsStopEveryWorker_data()
    {
        QTest::addColumn<int>("signal");
        // SIGINT is missing from the rows because interruptCancelsCleanly tests it, together with
        // the messages of a cancelled run.
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("hung up") << int(SIGHUP);
        QTest::newRow("quit") << int(SIGQUIT);
    }
    void signalsStopEveryWorker()
    {
        QFETCH(int, signal);
        const QString folder = FDir.filePath(QStringLiteral("signal%1").arg(signal));
        // A minute of sound in each file keeps both workers busy until the signal arrives.
        const QString a = flac(QStringLiteral("signal%1/a.flac").arg(signal), 60.0);
        const QString b = flac(QStringLiteral("signal%1/b.flac").arg(signal), 60.0);
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("2"), a, b});
        QVERIFY(cli.waitForStarted());
        const QDir dir(folder);
        // Two hidden temporary files show that both workers have started. A signal sent earlier
        // might find only one at work and would then prove nothing about the other.
        QTRY_VERIFY_WITH_TIMEOUT(
            dir.entryList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden).size() == 2, 30000);
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(30000));
        // A normal exit means that the program caught the signal and ended by itself; a process
        // killed by a signal is reported as CrashExit. For SIGTERM, number 15, the code is 143.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + signal);
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac")}));
    }

    // "quenby-cli ... | head -1": the first line is read, and the next write finds the pipe closed.
    // The program ends as for any other signal (128 + SIGPIPE, no temporary file), never killed
    // where it stands.
    void brokenOutputPipeEndsTheRun()
    {
        const QString a = flac(QStringLiteral("pipe/a.flac"), 0.5);
        const QString b = flac(QStringLiteral("pipe/b.flac"), 0.5);
        // With one job the files end in list order: the line for a.flac satisfies head, the line
        // for b.flac meets the closed pipe, and this long file makes sure that the run is not
        // complete by then.
        const QString c = flac(QStringLiteral("pipe/c.flac"), 60.0);
        QProcess shell;
        // PIPESTATUS exists in bash but not in plain sh. Its first entry is the exit code of the
        // program, whereas $? would be that of head.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("\"$@\" | head -1 > /dev/null; echo \"${PIPESTATUS[0]}\""),
                     QStringLiteral("bash"), QStringLiteral(QUENBY_CLI), QStringLiteral("--jobs"),
                     QStringLiteral("1"), a, b, c});
        QVERIFY(shell.waitForFinished(120000));
        // Whatever head prints goes to /dev/null, so the number from echo is all there is on
        // standard output: 141, as SIGPIPE is 13.
        QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray::number(128 + SIGPIPE));
        // Said only on the way out that cleans up; a process killed by the signal says nothing.
        QVERIFY(shell.readAllStandardError().contains("interrupted"));
        const QDir folder(FDir.filePath(QStringLiteral("pipe")));
        QCOMPARE(folder.entryList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("pipe/c.mp3"))));
    }

    // The live line as a terminal receives it: counter and percentage first, then the time left,
    // then the names of the files being encoded, two of them at once.
    void liveLineAtATerminal()
    {
        const QString a = flac(QStringLiteral("live/a.flac"), 20.0);
        const QString b = flac(QStringLiteral("live/b.flac"), 20.0);
        // The test holds the master side of a pseudo-terminal and gives the program the other side
        // as its standard error, so the program sees a terminal there. O_NOCTTY keeps it from
        // becoming the controlling terminal of the test.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        // The other side cannot be opened before both calls have succeeded.
        QVERIFY(grantpt(terminal) == 0 && unlockpt(terminal) == 0);
        winsize size{};
        // The terminal is 120 columns wide, and every drawn line must stay below that. A wrapped
        // line could not be redrawn in place, because a carriage return goes back only to the
        // start of the last row.
        size.ws_col = 120;
        size.ws_row = 24;
        QVERIFY(ioctl(terminal, TIOCSWINSZ, &size) == 0);
        QProcess cli;
        cli.setStandardErrorFile(QString::fromLocal8Bit(ptsname(terminal)));
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("2"), a, b});
        QVERIFY(cli.waitForStarted());
        QByteArray shown;
        // The output is read while the program runs, because a terminal's buffer is small and the
        // program would block once it was full. As long as the program runs, poll does not wait
        // and waitForFinished(10) sets the pace; in the last round, after it has ended, poll waits
        // up to 200 ms for what is still on its way.
        for (bool running = true; running;) {
            running = !cli.waitForFinished(10);
            pollfd ready{terminal, POLLIN, 0};
            while (::poll(&ready, 1, running ? 0 : 200) > 0 && (ready.revents & POLLIN) != 0) {
                char buffer[4096];
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                // On Linux, reading the master side fails once the program has closed the other
                // one, so this is the usual end of the output and not an error of the test.
                if (got <= 0)
                    break;
                shown.append(buffer, got);
            }
        }
        ::close(terminal);
        QCOMPARE(cli.exitCode(), 0);
        // Fits a line such as [1/2] 47%  0:12 left  a.flac, b.flac. The time left is optional, as
        // not every drawing has one, and the fourth group holds the names.
        const QRegularExpression line(QStringLiteral(R"(^\[(\d)/2\] (\d+)%(  \d+:\d\d left)?  (.*)$)"));
        bool both = false;
        int lines = 0;
        // Each drawing begins with a carriage return and the sequence that erases to the end of
        // the line, so splitting there gives one piece for each state of the line.
        for (const QString& drawn : QString::fromUtf8(shown).split(QStringLiteral("\r\x1b[K"))) {
            const QRegularExpressionMatch match = line.match(drawn);
            // Other text that reaches the same terminal does not have this form and is passed
            // over.
            if (!match.hasMatch())
                continue;
            ++lines;
            QVERIFY2(drawn.size() < 120, qPrintable(drawn));
            // In the order the two started, which the workers decide.
            const QString names = match.captured(4);
            both = both || names == QStringLiteral("a.flac, b.flac") ||
                   names == QStringLiteral("b.flac, a.flac");
        }
        // At least three drawings are wanted, so that a line written once and never refreshed does
        // not pass.
        QVERIFY2(lines > 2, shown.constData());
        QVERIFY2(both, shown.constData());
    }

    void unreadableSubFolderFailsTheRun_data()
    {
        QTest::addColumn<int>("access"); // what the run may do in the sub-folder, as mode bits
        QTest::newRow("closed") << 0;
        // 4 is the read bit alone: the names in the folder can be listed, but without the execute
        // bit no file in it can be opened. With 0 even the listing fails. Both must be reported in
        // the same way.
        QTest::newRow("listable, not enterable") << 4;
    }

    // -r names a sub-folder it cannot read, with the reason, and fails the run; the rest converts.
    void unreadableSubFolderFailsTheRun()
    {
        QFETCH(int, access);
        const QString root = FDir.filePath(QStringLiteral("shut%1").arg(access));
        const QString closed = root + QStringLiteral("/closed");
        QVERIFY(!flac(QStringLiteral("shut%1/a.flac").arg(access)).isEmpty());
        QVERIFY(!flac(QStringLiteral("shut%1/closed/b.flac").arg(access)).isEmpty());
        QStringList command = {QStringLiteral(QUENBY_CLI), QStringLiteral("-r"), root};
        // As the folder's owner the owner's bits shut it; root opens every folder, so there the
        // run is made by a second user, to whom the bits for others apply.
        mode_t mode = static_cast<mode_t>(access) << 6;
        if (::geteuid() == 0) {
            // The account is created only when id does not know it, so a repeated run finds the
            // one made before.
            if (QProcess::execute(QStringLiteral("id"),
                                  {QStringLiteral("-u"), QStringLiteral("quenby-test")}) != 0 &&
                QProcess::execute(QStringLiteral("useradd"),
                                  {QStringLiteral("--system"), QStringLiteral("quenby-test")}) != 0)
                QSKIP("no second user can be made (useradd)");
            // The second user has to pass through every folder on the way and write a.mp3 into the
            // last one. The loop goes from root up to and including FDir and ends at the first
            // path outside it.
            for (QString folder = root; folder.startsWith(FDir.path()); folder = QFileInfo(folder).path())
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            // The two dashes end the options of runuser, so that -r reaches quenby-cli.
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                                  QStringLiteral("quenby-test"), QStringLiteral("--")} +
                      command;
            // The owner keeps full access and the second user gets the bits under test, so 4 gives
            // 0704 here, where an ordinary owner's own bits make it 0400.
            mode = 0700 | static_cast<mode_t>(access);
        }
        // Shut only now, since b.flac had to be written into the folder first.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), mode) == 0);
        QProcess cli;
        cli.start(command.first(), command.mid(1));
        QVERIFY(cli.waitForFinished(120000));
        ::chmod(QFile::encodeName(closed).constData(), 0755);
        // The folder has been opened again before the first check, because a failed check leaves
        // the function at once and a closed folder could not be emptied afterwards.
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("cannot read the folder %1: Permission denied").arg(closed)),
                 qPrintable(err));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/a.mp3")));
        QVERIFY(!QFileInfo::exists(closed + QStringLiteral("/b.mp3")));
    }

    // Folders and files whose names are not valid UTF-8 are walked and converted, and -o into such
    // a folder rebuilds them there byte for byte.
    void folderNamesAreTheSystemsBytes()
    {
        // From here on the test handles names as bytes with system calls, since the byte e9
        // followed by a slash or a dot is not valid UTF-8 and could not be relied on to come
        // through a QString unchanged.
        const QByteArray root = QFile::encodeName(FDir.filePath(QStringLiteral("bytes")));
        QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("bytes/Music"))));
        QCOMPARE(::mkdir((root + "/Music/Caf\xe9").constData(), 0755), 0);
        // The helper flac() takes a QString, so the file is first written under an ASCII name,
        // moved to the short name x, and given its final name by the system call below.
        QVERIFY(
            QFile::rename(flac(QStringLiteral("bytes/song.flac")), FDir.filePath(QStringLiteral("bytes/x"))));
        QCOMPARE(::rename((root + "/x").constData(), (root + "/Music/Caf\xe9/Song\xe9.flac").constData()), 0);
        // The shell hands the program the bytes as they are; QProcess would re-encode them.
        QProcess cli;
        // The octal 351 is the byte e9, which printf makes inside the shell, so the name of the
        // output folder never passes through Qt. With exec the program takes the shell's place,
        // and the exit code and output are its own. The program's path is $0 and the root folder
        // $1.
        const QString script = QStringLiteral("exec \"$0\" -r -o \"$1/out$(printf '\\351')\" \"$1/Music\"");
        cli.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), script, QStringLiteral(QUENBY_CLI), QFile::decodeName(root)});
        QVERIFY(cli.waitForFinished(120000));
        const QByteArray err = cli.readAllStandardError();
        QVERIFY2(cli.exitCode() == 0, err.constData());
        struct stat info
        {
        };
        // The byte has to arrive in three places: in the output folder given with -o, in the
        // sub-folder rebuilt below it, and in the name of the MP3.
        QCOMPARE(::stat((root + "/out\xe9/Music/Caf\xe9/Song\xe9.mp3").constData(), &info), 0);
        // Named with the bytes shown as escapes.
        QVERIFY2(cli.readAllStandardOutput().contains("out\\xe9/Music/Caf\\xe9/Song\\xe9.mp3"),
                 err.constData());
        // Qt's own removal of the test's folder would not find these names.
        std::filesystem::remove_all(std::string(root.constData()));
    }

    // Both options end with 0 although no file is named, which without them is a usage error.
    void helpAndVersion()
    {
        const CliRun help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("--output-dir")));
        const CliRun version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.contains(QStringLiteral("1.4")));
    }

    void interruptCancelsCleanly()
    {
        // With one job the long file is being encoded when the signal comes while the second one
        // still waits, so the test covers a file cut short and one that must not be converted any
        // more.
        const QString first = flac(QStringLiteral("long/first.flac"), 60.0);
        const QString second = flac(QStringLiteral("long/second.flac"), 1.0);
        const QString mp3 = FDir.filePath(QStringLiteral("long/first.mp3"));
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("1"), first, second});
        QVERIFY(cli.waitForStarted());
        // Interrupt once the encoder has begun writing its temporary file.
        const QDir folder(FDir.filePath(QStringLiteral("long")));
        const auto written = [&] {
            // The temporary file may exist before anything is in it. Waiting for bytes makes sure
            // that the cancel has something to clean up, and the check for an empty list has to
            // come first because first() needs an element.
            const QFileInfoList parts =
                folder.entryInfoList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden);
            return !parts.isEmpty() && parts.first().size() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(written(), 30000);
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // 128 plus SIGINT, which is 2.
        QCOMPARE(cli.exitCode(), 130);
        QVERIFY(!QFileInfo::exists(mp3));
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("long/second.mp3"))));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("first.flac"), QStringLiteral("second.flac")}));
        // The cancelled file is not counted as done, and nothing claims the batch went through.
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("[0/2] first.flac: cancelled\n")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("overall")), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral("interrupted; unfinished MP3 files were removed\n")),
                 qPrintable(err));
    }

    // A signal that comes once the only file is encoded stops nothing unfinished: the file is
    // published, and the closing line does not claim that anything was removed.
    void interruptAfterTheLastFileRemovesNothing()
    {
        const QString song = flac(QStringLiteral("late/song.flac"), 0.5);
        // The real encoder program, followed by the signal, before the encoder's exit is seen.
        const QByteArray searchPath = qgetenv("PATH");
        // The script runs the real encoder to its end, sends SIGINT to its parent, the quenby-cli
        // that started it, and then exits with the encoder's own status. The MP3 is therefore
        // complete when the signal arrives. The full path of lame keeps the script independent of
        // the search path.
        QVERIFY(installStandInEncoder(FDir.filePath(QStringLiteral("late/encoder")),
                                      "/usr/bin/lame \"$@\"; status=$?; kill -INT $PPID; exit $status\n",
                                      searchPath));
        // The option --encoder lame is essential: the built-in library starts no program, so the
        // script would not run and no signal would come.
        const CliRun run =
            runCli({QStringLiteral("--encoder"), QStringLiteral("lame"), QStringLiteral("--no-tags"), song});
        // Put back before the checks, so that a failed one does not leave the changed search path
        // to the tests that follow.
        qputenv("PATH", searchPath);
        QCOMPARE(run.exitCode, 130);
        QVERIFY2(run.out.contains(QStringLiteral("converted: %1").arg(song)), qPrintable(run.out));
        QVERIFY(decodeMp3(FDir.filePath(QStringLiteral("late/song.mp3"))).ok);
        // The line must end right after the word interrupted. In interruptCancelsCleanly it goes
        // on to say that unfinished files were removed, which would be untrue here.
        QVERIFY2(run.err.endsWith(QStringLiteral("quenby-cli: interrupted\n")), qPrintable(run.err));
    }

    // One file named under several spellings, and again through a link to its folder, is converted
    // once, and no spelling is called a file that is not FLAC.
    void oneFileUnderManySpellings()
    {
        const QString song = flac(QStringLiteral("spell/dir/a.flac"));
        const QString folder = FDir.filePath(QStringLiteral("spell/dir"));
        // A link to the folder, so the file has a second path that no tidying of dots and slashes
        // can turn into the first; only the file system knows that both are one.
        QVERIFY(QFile::link(folder, FDir.filePath(QStringLiteral("spell/link"))));
        // The spelling sub/../a.flac leads to the file only while sub exists, because the system
        // resolves a path step by step.
        QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("spell/dir/sub"))));
        // Seven ways to one file: three relative spellings counted from the working folder, the
        // absolute path, the path through the link, the linked folder, and -r over the parent,
        // which holds both the folder and the link.
        const CliRun run = runCli({QStringLiteral("a.flac"), QStringLiteral("./a.flac"),
                                   QStringLiteral("sub/../a.flac"), song, QStringLiteral("../link/a.flac"),
                                   QStringLiteral("../link"), QStringLiteral("-r"), QStringLiteral("..")},
                                  {.workingFolder = folder});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(QStringLiteral("converted:")), 1);
        QVERIFY2(!run.err.contains(QStringLiteral("ignored")), qPrintable(run.err));
        // A second conversion would show as a (2).mp3, so the list of MP3s must be exactly this
        // one name.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files),
                 QStringList{QStringLiteral("a.mp3")});
    }
};

// An application object without a GUI is enough, since the tests only start processes and read
// files, so they also run where there is no display. The moc output is included below because the
// class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
