/*
 * Runs the built command-line program as a child process on small libraries of generated audio and
 * checks what it leaves on disk, what it prints and how it exits. A test makes a root folder of
 * its own under the shared temporary folder, with the sources and the copy side by side in it, so
 * that no test sees another's files. The usual path is: build a library, run once, change
 * something, run again, then compare the summary counts on stderr, the per-file lines on stdout
 * and the bytes in the copy. Exit code 0 stands for a completed run, 1 for one that failed or
 * refused, 2 for wrong usage. The one value handed from test to test is the measured time of a
 * first run, which the interruption test uses to choose its delays.
 */
#include "CliRun.h"
#include "FileContents.h"
#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/TemporaryOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened, a missing one included, gives false, so this check also proves
// that the MP3 exists.
bool isWholeMp3(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isWholeLameStream(file);
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared; the helpers above them
// are plain methods and so are not run by themselves. QVERIFY and QCOMPARE return from the slot at
// the first failure, so whatever must be undone has to be in a scope guard or done before the
// checks.
class TestCliMirror : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    // Counted up before each use, so that changedLibrary(), called again and again by the
    // interruption test, starts in an empty folder with no copy or state from an earlier call.
    int FLibraries = 0;
    qint64 FFirstRun = 1; // how long the last first run took, in ms: the span to stop a run within

    // A mirrored library: Music/Album/01..06.flac in DEST/Music/Album, and the user's own file.
    // Then changed: 01 renamed, 02 given a picture, 03 new audio, 04 deleted, 07 and 08 new.
    QString changedLibrary()
    {
        // Returns an empty string when a step fails, because QVERIFY returns without a value and
        // cannot be used in a method that returns one. Callers must check isEmpty() before they
        // build paths from the result.
        const QString root = FDir.filePath(QStringLiteral("library%1").arg(++FLibraries));
        const QString album = root + QStringLiteral("/Music/Album/");
        QDir().mkpath(album);
        // Made here and not left to the run, since the user's own file is put into it before the
        // first run.
        QDir().mkpath(root + QStringLiteral("/DEST/Music"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        // The lengths run from 0.6 s for 01 to 1.1 s for 06. With all six different, no two files
        // hold the same audio, and the later rename of 01 can be matched to one MP3 alone.
        for (int i = 1; i <= 6; ++i)
            if (!writeTestFlac(album + QStringLiteral("0%1.flac").arg(i), {.seconds = 0.5 + 0.1 * i}))
                return {};
        // Written before the first run, so that run and those after it must all work around a file
        // they did not make.
        if (!writeFile(root + QStringLiteral("/DEST/Music/mine.txt"), "the user's own"))
            return {};
        // Times the whole first run, six conversions, as the measure of how long a run takes on
        // this machine.
        QElapsedTimer clock;
        clock.start();
        if (runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/DEST"),
                    root + QStringLiteral("/Music")},
                   {.temporaryFolder = root + QStringLiteral("/tmp")})
                .exitCode != 0)
            return {};
        // At least 1, because the value becomes the upper bound of a random delay, and that bound
        // must be positive.
        FFirstRun = std::max<qint64>(1, clock.elapsed());
        // The steps run in order and stop at the first that fails. The new 03 is 0.9 s long, as 04
        // was, and 07 is 1.1 s, as 06 is; tests still expect both to be converted, not taken for
        // moves of those files.
        const bool changed =
            QFile::rename(album + QStringLiteral("01.flac"), album + QStringLiteral("01b.flac")) &&
            addPictureBlock(album + QStringLiteral("02.flac"), 200) &&
            writeTestFlac(album + QStringLiteral("03.flac"), {.seconds = 0.9}) &&
            QFile::remove(album + QStringLiteral("04.flac")) &&
            writeTestFlac(album + QStringLiteral("07.flac"), {.seconds = 1.1}) &&
            writeTestFlac(album + QStringLiteral("08.flac"), {.seconds = 1.2});
        return changed ? root : QString();
    }

    // The source folder comes last and the options first, so callers can put further options in
    // front of the list. The source's own name is kept in the copy: Music/Album/01.flac becomes
    // DEST/Music/Album/01.mp3.
    static QStringList mirrorArguments(const QString& root)
    {
        return {QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/DEST"),
                root + QStringLiteral("/Music")};
    }

private Q_SLOTS:
    // Qt Test calls this before all the tests and runs none of them if it fails, so the tests can
    // use FDir without a check of their own.
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void dryRunSaysWhatARunDoes()
    {
        const QString root = changedLibrary();
        QVERIFY(!root.isEmpty());
        const QString tmp = root + QStringLiteral("/tmp");
        const QString dest = root + QStringLiteral("/DEST/Music/Album/");
        const QString album = root + QStringLiteral("/Music/Album/");
        // A temporary file a killed run left: a dry run leaves it too, as it leaves everything.
        const QString abandoned = dest + QString::fromStdString(makeTemporaryOutputName(999999));
        QVERIFY(writeFile(abandoned, "half an MP3"));
        // Taken after the leftover file is written, so the comparison below covers that file too.
        const auto before = contentsBelow(root + QStringLiteral("/DEST"));

        const CliRun dry = runCli(QStringList{QStringLiteral("--dry-run")} + mirrorArguments(root),
                                  {.temporaryFolder = tmp});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(contentsBelow(root + QStringLiteral("/DEST")), before);
        // The expected lines name both ends in full. A move goes from MP3 to MP3 within the copy,
        // while a re-tag or a conversion goes from the FLAC file to its MP3.
        const QStringList lines = {
            QStringLiteral("move: %1 -> %2")
                .arg(dest + QStringLiteral("01.mp3"), dest + QStringLiteral("01b.mp3")),
            QStringLiteral("re-tag: %1 -> %2")
                .arg(album + QStringLiteral("02.flac"), dest + QStringLiteral("02.mp3")),
            QStringLiteral("convert: %1 -> %2")
                .arg(album + QStringLiteral("03.flac"), dest + QStringLiteral("03.mp3")),
            QStringLiteral("remove: %1").arg(dest + QStringLiteral("04.mp3")),
            QStringLiteral("convert: %1 -> %2")
                .arg(album + QStringLiteral("07.flac"), dest + QStringLiteral("07.mp3")),
        };
        // The line break is part of what is looked for, so a line with anything more after the
        // path does not match.
        for (const QString& line : lines)
            QVERIFY2(dry.out.contains(line + u'\n'), qPrintable(dry.out));
        // The five lines above and the one for 08.flac. The unchanged 05 and 06 get no line, and
        // neither do the leftover temporary file and mine.txt.
        QCOMPARE(dry.out.count(u'\n'), 6);
        // 03, 07 and 08 are converted, 02 is re-tagged, 01 is moved, 04 is removed, and 05 and 06
        // are unchanged.
        QVERIFY2(dry.err.contains(QStringLiteral(
                     "would be: 3 converted, 1 re-tagged, 1 moved, 1 removed, 2 unchanged, 0 failed")),
                 qPrintable(dry.err));

        // The dry run changed nothing, so this run starts from the same state and has to arrive at
        // the same counts.
        const CliRun real = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(real.exitCode, 0);
        QVERIFY2(real.err.contains(
                     QStringLiteral("3 converted, 1 re-tagged, 1 moved, 1 removed, 2 unchanged, 0 failed")),
                 qPrintable(real.err));
        // A real run reports in the past tense: "moved:" here against "move:" in the dry run.
        QVERIFY(
            real.out.contains(QStringLiteral("moved: %1 -> %2")
                                  .arg(dest + QStringLiteral("01.mp3"), dest + QStringLiteral("01b.mp3"))));
        QVERIFY(real.out.contains(QStringLiteral("removed: %1").arg(dest + QStringLiteral("04.mp3"))));
        // The real run clears away the leftover that the dry run left alone. It is not part of the
        // count: the 1 removed is 04.mp3.
        QVERIFY(!QFileInfo::exists(abandoned));
    }

    // An excluded folder is, for the copy, gone: the MP3s the copy made of it are removed, never a
    // user's own file there, even a copy of one of those MP3s; taken in again, it is converted.
    void excludedFolderLeavesTheCopy()
    {
        const QString root = FDir.filePath(QStringLiteral("exclude"));
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
        for (const char* album : {"Rock/A", "Audiobooks/B"}) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/Music/") + QString::fromUtf8(album)));
            // Rock gets 0.3 and 0.6 s, Audiobooks 0.4 and 0.7 s, so all four files hold different
            // audio and none can pass for another that was moved.
            for (int i = 1; i <= 2; ++i)
                QVERIFY(writeTestFlac(
                    root + QStringLiteral("/Music/%1/0%2.flac").arg(QString::fromUtf8(album)).arg(i),
                    {.seconds = 0.3 * i + (album[0] == 'R' ? 0.0 : 0.1)}));
        }
        QCOMPARE(runCli(mirrorArguments(root), {.temporaryFolder = tmp}).exitCode, 0);
        const QString book = root + QStringLiteral("/DEST/Music/Audiobooks/B/");
        // A byte-for-byte copy of an MP3 the program made. Its content alone does not show that it
        // is the user's, so a program that went by content would remove it with the others.
        QVERIFY(QFile::copy(book + QStringLiteral("01.mp3"), book + QStringLiteral("mine.mp3")));
        QVERIFY(writeFile(book + QStringLiteral("notes.txt"), "the user's own"));
        // Kept to show that excluding one folder leaves the bytes of the other as they are.
        const auto rock = contentsBelow(root + QStringLiteral("/DEST/Music/Rock"));

        const CliRun excluded = runCli(
            QStringList{QStringLiteral("--exclude"), QStringLiteral("Audiobooks/**")} + mirrorArguments(root),
            {.temporaryFolder = tmp});
        QVERIFY2(excluded.exitCode == 0, qPrintable(excluded.err));
        // The 2 removed are the book's 01.mp3 and 02.mp3, the 2 unchanged are Rock's. The user's
        // two files are in neither count.
        QVERIFY2(excluded.err.contains(
                     QStringLiteral("0 converted, 0 re-tagged, 0 moved, 2 removed, 2 unchanged")),
                 qPrintable(excluded.err));
        QCOMPARE(filesBelow(book).size(), 2);
        QVERIFY(QFileInfo::exists(book + QStringLiteral("mine.mp3")));
        QVERIFY(QFileInfo::exists(book + QStringLiteral("notes.txt")));
        QCOMPARE(contentsBelow(root + QStringLiteral("/DEST/Music/Rock")), rock);

        // The same exclusion once more must find nothing left to do; mine.mp3 is still there and
        // must not be taken for something to remove.
        const CliRun again = runCli(
            QStringList{QStringLiteral("--exclude"), QStringLiteral("Audiobooks/**")} + mirrorArguments(root),
            {.temporaryFolder = tmp});
        QVERIFY2(
            again.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 2 unchanged")),
            qPrintable(again.err));
        // Without the exclusion the book's two files have no MP3 any more, so they are converted
        // again, while Rock's two are unchanged.
        const CliRun back = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QVERIFY2(
            back.err.contains(QStringLiteral("2 converted, 0 re-tagged, 0 moved, 0 removed, 2 unchanged")),
            qPrintable(back.err));
        QVERIFY(isWholeMp3(book + QStringLiteral("01.mp3")));
    }

    // --max-size takes whole albums in order until one does not fit, and says which it left out;
    // the next run, counting the MP3s made, changes nothing, and a smaller size takes an album's
    // MP3s back out.
    void maxSizeLeavesOutWhatDoesNotFit()
    {
        const QString root = FDir.filePath(QStringLiteral("budget"));
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
        for (int album = 0; album < 3; ++album) {
            // The folders are A, B and C, which makes the order in which albums are taken plain to
            // see.
            const QString folder = root + QStringLiteral("/Music/%1").arg(QChar(u'A' + album));
            QVERIFY(QDir().mkpath(folder));
            // Lengths of 1.01 to 1.06 s: nearly the same size for every album, yet no two files
            // with the same audio. Album B (1) gives 1.03 and 1.04 s.
            for (int i = 1; i <= 2; ++i)
                QVERIFY(writeTestFlac(folder + QStringLiteral("/0%1.flac").arg(i),
                                      {.seconds = 1.0 + 0.01 * (album * 2 + i)}));
        }
        // An album's estimate at 128 kbit/s is about 2 x 22 KB; its MP3s take about 2 x 19 KB.
        // 105 KB hold two albums by either count, not three.
        const QStringList arguments = QStringList{QStringLiteral("--cbr"), QStringLiteral("128"),
                                                  QStringLiteral("--max-size"), QStringLiteral("105K")} +
                                      mirrorArguments(root);
        // The size is given as 105K and shown as 105 KiB; the line names the folder of the album
        // that was left out.
        const QString leftOutC =
            QStringLiteral("quenby-cli: left out (does not fit in 105 KiB): %1/Music/C").arg(root);
        const CliRun first = runCli(arguments, {.temporaryFolder = tmp});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.err.contains(leftOutC), qPrintable(first.err));
        // The 4 converted are the files of A and B. C is counted as one album left out, not as two
        // failed files, and the exit code stays 0.
        QVERIFY2(
            first.err.contains(QStringLiteral("4 converted, 0 re-tagged, 0 moved, 0 removed, 0 unchanged, "
                                              "0 failed; albums left out (over 105 KiB): 1")),
            qPrintable(first.err));
        // An album that is left out does not even get an empty folder in the copy.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/DEST/Music/C")));
        qint64 used = 0;
        // Adds up what lies below DEST/Music, so the program's own records, which lie directly in
        // DEST, are not in the sum.
        for (const QByteArray& mp3 : contentsBelow(root + QStringLiteral("/DEST/Music")))
            used += mp3.size();
        // K is 1024 bytes, so the limit is 107520 bytes.
        QVERIFY2(used <= 105 * 1024, qPrintable(QString::number(used)));

        const auto copy = contentsBelow(root + QStringLiteral("/DEST"));
        // The MP3s of A and B are now there, about 76 KB in all, which leaves about 29 KB. C's
        // estimate of about 44 KB is more than that, so it stays out and the copy does not grow
        // from run to run.
        const CliRun second = runCli(arguments, {.temporaryFolder = tmp});
        QVERIFY2(second.err.contains(leftOutC), qPrintable(second.err));
        QVERIFY2(
            second.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 4 unchanged")),
            qPrintable(second.err));
        QCOMPARE(contentsBelow(root + QStringLiteral("/DEST")), copy);

        QStringList smaller = arguments;
        // Index 3 is the value after --max-size: the list begins --cbr, 128, --max-size, 105K. 60
        // KB hold one album (about 44 KB estimated, 38 KB made) but not two (88 or 76 KB).
        smaller[3] = QStringLiteral("60K");
        const CliRun third = runCli(smaller, {.temporaryFolder = tmp});
        QVERIFY2(third.err.contains(
                     QStringLiteral("quenby-cli: left out (does not fit in 60 KiB): %1/Music/B").arg(root)),
                 qPrintable(third.err));
        // The 2 removed are B's MP3s, which were within the limit before; A comes first in order
        // and keeps its place.
        QVERIFY2(
            third.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 2 removed, 2 unchanged")),
            qPrintable(third.err));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/DEST/Music/A/01.mp3")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/DEST/Music/B/01.mp3")));
    }

    // An album's picture in the folder above its disc folders, for FLAC files with no front cover
    // of their own, is in their MP3s; when it is added, changed or removed, the MP3s are re-tagged
    // (not encoded again) by the next run. A plain run's MP3 is no longer up to date then.
    void folderCoverKeptInStep()
    {
        // Takes its number from the counter that changedLibrary() uses, so the two can never get
        // the same folder.
        const QString root = FDir.filePath(QStringLiteral("library%1").arg(++FLibraries));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(album + QStringLiteral("CD1")) && QDir().mkpath(tmp));
        // Two tracks in a disc folder below the album, so a cover.jpg in Album itself reaches both
        // by way of the folder above.
        for (const QString& name : {QStringLiteral("CD1/01.flac"), QStringLiteral("CD1/02.flac")})
            QVERIFY(writeTestFlac(album + name, {.seconds = 0.3}));
        const QString mp3 = root + QStringLiteral("/DEST/Music/Album/CD1/01.mp3");
        // Cuts off everything before the first FF FB, the bytes that begin an MPEG-1 Layer III
        // frame without a checksum. That drops the tag in front, so the result stays equal when a
        // re-tag leaves the audio alone. The made-up pictures hold no such pair, so the cut does
        // not fall inside one.
        const auto audioOf = [](const QString& path) {
            const QByteArray bytes = readFile(path);
            return bytes.mid(bytes.indexOf("\xFF\xFB"));
        };
        // Two pictures of 304 bytes each: the first bytes of a JPEG file and then filler. They
        // differ in content but not in size, so a check that went by size alone would miss the
        // change from one to the other.
        const QByteArray first = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'a');
        const QByteArray second = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'b');

        // The first run has no cover at all; its audio is what the MP3 is compared with after each
        // step below.
        QCOMPARE(runCli(mirrorArguments(root), {.temporaryFolder = tmp}).exitCode, 0);
        QVERIFY(!readFile(mp3).contains(first));
        const QByteArray audio = audioOf(mp3);
        // The order matters, as each step starts from the cover.jpg the one before it left: "kept"
        // needs the one that "added" wrote, and "removed" needs a file to delete.
        const QStringList steps = {QStringLiteral("added"), QStringLiteral("kept"), QStringLiteral("changed"),
                                   QStringLiteral("removed")};
        for (const QString& step : steps) {
            // There is no branch for "kept": nothing is written, and the run must see that nothing
            // changed.
            if (step == u"added")
                QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), first));
            else if (step == u"changed")
                QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), second));
            else if (step == u"removed")
                QVERIFY(QFile::remove(album + QStringLiteral("cover.jpg")));
            const CliRun run = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
            QCOMPARE(run.exitCode, 0);
            // Both tracks take their picture from the same file, so it is always 2 re-tagged or 2
            // unchanged, never one of each.
            const QString expected = step == u"kept"
                                         ? QStringLiteral("0 re-tagged, 0 moved, 0 removed, 2 unchanged")
                                         : QStringLiteral("2 re-tagged, 0 moved, 0 removed, 0 unchanged");
            QVERIFY2(run.err.contains(expected), qPrintable(step + u'\n' + run.err));
            // After "changed" the old picture must be gone and not stand beside the new one; after
            // "removed" neither may be left.
            QCOMPARE(readFile(mp3).contains(first), step == u"added" || step == u"kept");
            QCOMPARE(readFile(mp3).contains(second), step == u"changed");
            QCOMPARE(audioOf(mp3), audio);
        }

        // A run without --mirror, into another folder, so that it starts with no MP3s there.
        const QStringList plain = {QStringLiteral("-r"), QStringLiteral("-o"),
                                   root + QStringLiteral("/plain"), root + QStringLiteral("/Music")};
        // The last step above removed the cover, so it is written again before the plain runs.
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), first));
        QCOMPARE(runCli(plain, {.temporaryFolder = tmp}).exitCode, 0);
        // The second run with the same cover must report files as up to date. Without this, the
        // check at the end would also hold if the program never printed that text.
        QVERIFY(runCli(plain, {.temporaryFolder = tmp}).out.contains(QStringLiteral("up to date: ")));
        QVERIFY(writeFile(album + QStringLiteral("cover.jpg"), second));
        const CliRun changed = runCli(plain, {.temporaryFolder = tmp});
        QVERIFY2(!changed.out.contains(QStringLiteral("up to date: ")), qPrintable(changed.out));
    }

    // WAV and AIFF files are kept in step as FLAC files are, though they store no MD5 of their
    // audio: a second run leaves them, a file written again with other tags only re-tags its MP3
    // (its audio, decoded, is the same), new audio encodes again, and --only-flac lets them go.
    void wavAndAiffStayInStep()
    {
        const QString root = FDir.filePath(QStringLiteral("pcm"));
        const QString tmp = root + QStringLiteral("/tmp");
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString dest = root + QStringLiteral("/DEST/Music/Album/");
        QVERIFY(QDir().mkpath(album) && QDir().mkpath(tmp));
        using Container = TestPcmOptions::Container;
        // The artist stays the same in every file, so the title is the one tag that differs
        // between two writes.
        const auto tagged = [](const QString& title) {
            return QList<std::pair<QString, QString>>{{QStringLiteral("TITLE"), title},
                                                      {QStringLiteral("ARTIST"), QStringLiteral("Artist")}};
        };
        QVERIFY(writeTestPcm(album + QStringLiteral("a.wav"),
                             {.seconds = 0.5, .tags = tagged(QStringLiteral("One"))}));
        QVERIFY(writeTestPcm(album + QStringLiteral("b.aiff"), {.container = Container::Aiff,
                                                                .bitsPerSample = 24,
                                                                .seconds = 0.5,
                                                                .tags = tagged(QStringLiteral("Two"))}));
        // A FLAC file that nothing below touches. It stands for "unchanged" in each later count
        // and is what --only-flac leaves.
        QVERIFY(writeTestFlac(album + QStringLiteral("c.flac"), {.seconds = 0.5}));

        const CliRun first = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.err.contains(QStringLiteral("3 converted, 0 re-tagged")), qPrintable(first.err));
        // Kept so that the re-tag of a.mp3 can be shown to leave the other MP3 alone, byte for
        // byte.
        const QByteArray aiffMp3 = readFile(dest + QStringLiteral("b.mp3"));
        QVERIFY(isWholeMp3(dest + QStringLiteral("a.mp3")) && isWholeMp3(dest + QStringLiteral("b.mp3")));

        const CliRun second = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(
            second.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 3 unchanged")),
            qPrintable(second.err));

        // The same samples written anew with another title: the file's time and tags changed.
        QVERIFY(writeTestPcm(album + QStringLiteral("a.wav"),
                             {.seconds = 0.5, .tags = tagged(QStringLiteral("Uno"))}));
        // The length is still 0.5 s, so the samples are the same and the new title alone is left
        // to bring over: 1 re-tagged and 0 converted.
        const CliRun retag = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(retag.exitCode, 0);
        QVERIFY2(
            retag.err.contains(QStringLiteral("0 converted, 1 re-tagged, 0 moved, 0 removed, 2 unchanged")),
            qPrintable(retag.err));
        // TIT2 is the ID3v2 frame that holds the title.
        QCOMPARE(readId3(dest + QStringLiteral("a.mp3")).value(QStringLiteral("TIT2")).toString(),
                 QStringLiteral("Uno"));
        QCOMPARE(readFile(dest + QStringLiteral("b.mp3")), aiffMp3);

        // The opposite case: the tags stay as they were and the audio grows from 0.5 to 0.8 s, so
        // the file must be converted again and not merely re-tagged.
        QVERIFY(writeTestPcm(album + QStringLiteral("b.aiff"), {.container = Container::Aiff,
                                                                .bitsPerSample = 24,
                                                                .seconds = 0.8,
                                                                .tags = tagged(QStringLiteral("Two"))}));
        const CliRun reencode = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(reencode.exitCode, 0);
        QVERIFY2(reencode.err.contains(
                     QStringLiteral("1 converted, 0 re-tagged, 0 moved, 0 removed, 2 unchanged")),
                 qPrintable(reencode.err));

        // a.wav and b.aiff are still in the library, but with --only-flac they no longer count as
        // sources, so their 2 MP3s are removed.
        const CliRun onlyFlac = runCli(QStringList{QStringLiteral("--only-flac")} + mirrorArguments(root),
                                       {.temporaryFolder = tmp});
        QVERIFY2(onlyFlac.exitCode == 0, qPrintable(onlyFlac.out + onlyFlac.err));
        QVERIFY2(onlyFlac.err.contains(
                     QStringLiteral("0 converted, 0 re-tagged, 0 moved, 2 removed, 1 unchanged")),
                 qPrintable(onlyFlac.err));
        QCOMPARE(QDir(dest).entryList(QDir::Files), QStringList{QStringLiteral("c.mp3")});
    }

    // The library's lossy files reach the copy byte for byte (real files, made by ffmpeg), beside
    // the MP3 of a FLAC file that wants the same name, and its playlist points at them; they stay
    // in step, never replace the user's own file, and --only-flac takes them out.
    void lossyFilesAreCopiedAsTheyAre()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const QString root = FDir.filePath(QStringLiteral("lossy"));
        const QString tmp = root + QStringLiteral("/tmp");
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString dest = root + QStringLiteral("/DEST/Music/Album/");
        QVERIFY(QDir().mkpath(album) && QDir().mkpath(tmp));
        QVERIFY(writeTestFlac(album + QStringLiteral("x.flac"), {.seconds = 0.5}));
        // Makes a short sine tone with ffmpeg's own generator; the file's suffix chooses the
        // container. The -y lets it overwrite, which the second write of a.m4a below needs. The
        // result is false if ffmpeg does not start, takes over a minute or ends with an error.
        const auto encode = [&](const QString& name, const char* codec, double seconds) {
            QProcess process;
            process.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=duration=%1").arg(seconds), QStringLiteral("-c:a"),
                                   QString::fromLatin1(codec), album + name});
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        // x.mp3 lies beside x.flac on purpose: in the copy both want the name x.mp3.
        QVERIFY(encode(QStringLiteral("x.mp3"), "libmp3lame", 0.5));
        QVERIFY(encode(QStringLiteral("a.m4a"), "aac", 0.5));
        QVERIFY(encode(QStringLiteral("b.ogg"), "libvorbis", 0.5));
        QVERIFY(encode(QStringLiteral("c.opus"), "libopus", 0.5));
        QVERIFY(writeFile(album + QStringLiteral("list.m3u8"), "x.flac\nx.mp3\nc.opus\n"));
        // The lossy files that keep their names in the copy; x.mp3 is not among them and is
        // checked by itself.
        const QStringList lossy{QStringLiteral("a.m4a"), QStringLiteral("b.ogg"), QStringLiteral("c.opus")};

        const CliRun first = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        // x.flac is the 1 converted. The 4 copied are x.mp3, a.m4a, b.ogg and c.opus, which have a
        // count of their own.
        QVERIFY2(
            first.err.contains(QStringLiteral("1 converted, 0 re-tagged, 0 moved, 0 removed, 0 unchanged, "
                                              "0 failed; lossy files: 4 copied, 0 removed")),
            qPrintable(first.err));
        QVERIFY(isWholeMp3(dest + QStringLiteral("x.mp3")));
        // The FLAC file's MP3 takes the plain name, and the library's own MP3 is numbered beside
        // it.
        QCOMPARE(readFile(dest + QStringLiteral("x (2).mp3")), readFile(album + QStringLiteral("x.mp3")));
        for (const QString& name : lossy)
            QCOMPARE(readFile(dest + name), readFile(album + name));
        // The end is compared, so lines in front of the entries are allowed. x.flac has become
        // x.mp3, and the entry x.mp3 now points at x (2).mp3, so both still lead to the right
        // file.
        const QByteArray playlist = readFile(dest + QStringLiteral("list.m3u8"));
        QVERIFY2(playlist.endsWith("x.mp3\nx (2).mp3\nc.opus\n"), playlist.constData());

        const CliRun second = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(second.exitCode, 0);
        // Here the copied files count as unchanged too: one MP3 and four copies make 5. The
        // playlist part follows straight after "0 failed", so a run that copies and removes no
        // lossy file does not mention them.
        QVERIFY2(
            second.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 5 unchanged, "
                                               "0 failed; playlists")),
            qPrintable(second.err));

        // Changed, removed and moved; the user's own file where a new one's copy would go.
        QVERIFY(encode(QStringLiteral("a.m4a"), "aac", 0.8));
        QVERIFY(QFile::remove(album + QStringLiteral("b.ogg")));
        // The move to another folder below the same album, which the copy must follow.
        QVERIFY(QDir().mkpath(album + QStringLiteral("Disc")));
        QVERIFY(QFile::rename(album + QStringLiteral("c.opus"), album + QStringLiteral("Disc/c.opus")));
        QVERIFY(encode(QStringLiteral("d.oga"), "libvorbis", 0.3));
        // Put into the copy before the source's d.oga was ever copied, so the program has no claim
        // to the file at that name.
        QVERIFY(writeFile(dest + QStringLiteral("d.oga"), "the user's own"));
        const CliRun third = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(third.exitCode, 1);
        // x.mp3 and x (2).mp3 are the 2 unchanged. The 2 copied are the new a.m4a and Disc/c.opus,
        // the 2 removed are b.ogg and the old c.opus: a lossy file that moves counts as one copied
        // and one removed. The 1 failed is d.oga.
        QVERIFY2(
            third.err.contains(QStringLiteral("2 unchanged, 1 failed; lossy files: 2 copied, 2 removed")),
            qPrintable(third.err));
        // A mirror run reports the user's file and fails. It does not number around it, as it does
        // when two files of the library want one name.
        QVERIFY2(third.out.contains(QStringLiteral("Quenby did not copy here stands at %1d.oga").arg(dest)),
                 qPrintable(third.out));
        QCOMPARE(readFile(dest + QStringLiteral("d.oga")), QByteArray("the user's own"));
        QCOMPARE(readFile(dest + QStringLiteral("a.m4a")), readFile(album + QStringLiteral("a.m4a")));
        QCOMPARE(readFile(dest + QStringLiteral("Disc/c.opus")),
                 readFile(album + QStringLiteral("Disc/c.opus")));
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("b.ogg")));
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("c.opus")));

        // Exit code 0 this time: d.oga is no longer a source, so the user's file no longer stands
        // in its way. The 3 removed are x (2).mp3, a.m4a and Disc/c.opus.
        const CliRun onlyFlac = runCli(QStringList{QStringLiteral("--only-flac")} + mirrorArguments(root),
                                       {.temporaryFolder = tmp});
        QVERIFY2(onlyFlac.exitCode == 0, qPrintable(onlyFlac.out + onlyFlac.err));
        QVERIFY2(onlyFlac.err.contains(QStringLiteral("lossy files: 0 copied, 3 removed")),
                 qPrintable(onlyFlac.err));
        // Hidden files are listed too, so that leftovers with a dot in front of their names would
        // show up here.
        QCOMPARE(
            QDir(dest).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("d.oga"), QStringLiteral("list.m3u8"), QStringLiteral("x.mp3")}));
        // The folder goes as well once its last copy has been removed.
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("Disc")));
    }

    // A plain run into an output folder copies them too, and never replaces a file: a run again
    // finds its copies, the user's file at a name is numbered around, skipped with --existing skip
    // and kept with --existing overwrite as well.
    void plainRunCopiesLossyFiles()
    {
        const QString root = FDir.filePath(QStringLiteral("plain-lossy"));
        const QString tmp = root + QStringLiteral("/tmp");
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString out = root + QStringLiteral("/out/Music/Album/");
        // The output folder is made in advance, because the user's y.opus has to be there before
        // the first run.
        QVERIFY(QDir().mkpath(album) && QDir().mkpath(tmp) && QDir().mkpath(out));
        QVERIFY(writeTestFlac(album + QStringLiteral("x.flac"), {.seconds = 0.3}));
        // Only names are looked at: bytes with an MP3's and an Opus file's first bytes will do.
        QVERIFY(writeFile(album + QStringLiteral("x.mp3"), QByteArray("ID3\x04\0\0\0\0\0\0 the MP3", 18)));
        QVERIFY(writeFile(album + QStringLiteral("y.opus"), "OggS the Opus file"));
        QVERIFY(writeFile(out + QStringLiteral("y.opus"), "the user's own"));
        const QStringList arguments{QStringLiteral("-r"), QStringLiteral("-o"), root + QStringLiteral("/out"),
                                    root + QStringLiteral("/Music")};
        const CliRun first = runCli(arguments, {.temporaryFolder = tmp});
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        // The 2 copied are x (2).mp3 and y (2).opus. Their numbered names do not count as renamed,
        // which stays 0.
        QVERIFY2(
            first.err.contains(QStringLiteral("1 converted, 0 skipped, 0 failed, 0 renamed; lossy files: "
                                              "2 copied")),
            qPrintable(first.err));
        QVERIFY(isWholeMp3(out + QStringLiteral("x.mp3")));
        QCOMPARE(readFile(out + QStringLiteral("x (2).mp3")), readFile(album + QStringLiteral("x.mp3")));
        QCOMPARE(readFile(out + QStringLiteral("y.opus")), QByteArray("the user's own"));
        QCOMPARE(readFile(out + QStringLiteral("y (2).opus")), readFile(album + QStringLiteral("y.opus")));

        // The second run must recognise y (2).opus as its own copy of y.opus. If it looked at the
        // plain name alone, it would find the user's file there and make a y (3).opus.
        const CliRun again = runCli(arguments, {.temporaryFolder = tmp});
        QVERIFY2(again.err.contains(QStringLiteral("lossy files: 0 copied")), qPrintable(again.err));
        QVERIFY2(again.out.contains(QStringLiteral("up to date: %1y.opus").arg(album)),
                 qPrintable(again.out));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("y (3).opus")));

        // With its copy gone, y.opus again has nothing but the user's file at its name, so the
        // --existing value decides what happens.
        QVERIFY(QFile::remove(out + QStringLiteral("y (2).opus")));
        // Both values must end the same way for this file: it is skipped, with no numbered copy
        // made and the user's file left as it is, even under overwrite.
        for (const QString& existing : {QStringLiteral("skip"), QStringLiteral("overwrite")}) {
            const CliRun run = runCli(QStringList{QStringLiteral("--existing"), existing} + arguments,
                                      {.temporaryFolder = tmp});
            QVERIFY2(run.out.contains(QStringLiteral("skipped: %1y.opus").arg(album)), qPrintable(run.out));
            QCOMPARE(readFile(out + QStringLiteral("y.opus")), QByteArray("the user's own"));
            QVERIFY(!QFileInfo::exists(out + QStringLiteral("y (2).opus")));
        }
    }

    // What cannot be read decides nothing: a source folder that may not be listed or entered is
    // named, the run fails, and the MP3s below it stay. Root reads everything, so the runs are made
    // by a second user.
    void unreadableSourceFoldersKeepTheirMp3s()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run the program as a second user");
        // id fails when the account does not exist, and then useradd makes it. A later run finds
        // it and does not make it again.
        if (QProcess::execute(QStringLiteral("id"), {QStringLiteral("-u"), QStringLiteral("quenby-test")}) !=
                0 &&
            QProcess::execute(QStringLiteral("useradd"),
                              {QStringLiteral("--system"), QStringLiteral("quenby-test")}) != 0)
            QSKIP("no second user can be made (useradd)");
        const QString root = FDir.filePath(QStringLiteral("shut"));
        const QString music = root + QStringLiteral("/Music/");
        QVERIFY(QDir().mkpath(music + QStringLiteral("Album")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/tmp")));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/a.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("b.flac"), {.seconds = 0.1}));
        // Goes from the library up to the test's temporary folder and opens each folder on the
        // way, since the second user must be able to enter all of them to reach the library. It
        // stops at the first parent outside that folder.
        for (QString folder = root; folder.startsWith(FDir.path()); folder = QFileInfo(folder).path())
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        // The second user now owns the tree, so the owner bits set on Album below are the ones
        // that apply to the program.
        QVERIFY(QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("-R"), QStringLiteral("quenby-test"), root}) == 0);
        // Starts the program through runuser with the same environment the other runs get. If it
        // takes longer than two minutes, the CliRun is returned with its default values.
        const auto asSecondUser = [&] {
            QProcess cli;
            cli.setProcessEnvironment(cliEnvironment({.temporaryFolder = root + QStringLiteral("/tmp")}));
            cli.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("quenby-test"), QStringLiteral("--"),
                                  QStringLiteral(QUENBY_CLI)} +
                          mirrorArguments(root));
            CliRun run;
            if (cli.waitForFinished(120000)) {
                run.exitCode = cli.exitCode();
                run.out = QString::fromUtf8(cli.readAllStandardOutput());
                run.err = QString::fromUtf8(cli.readAllStandardError());
            }
            return run;
        };
        // A first run with everything readable makes the MP3s of a.flac and b.flac, which the next
        // run must not lose.
        QCOMPARE(asSecondUser().exitCode, 0);
        // Every file stays as it was; the run's record of what it read (a cache) may change.
        auto before = contentsBelow(root + QStringLiteral("/DEST"));
        before.remove(QStringLiteral(".quenby-state"));

        // Album may be listed but not entered; New (root's) neither listed nor entered.
        QVERIFY(::chmod(QFile::encodeName(music + QStringLiteral("Album")).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(music + QStringLiteral("New")));
        QVERIFY(writeTestFlac(music + QStringLiteral("New/c.flac"), {.seconds = 0.1}));
        QVERIFY(::chmod(QFile::encodeName(music + QStringLiteral("New")).constData(), 0700) == 0);
        // Album is opened again straight after the run and before the checks, since a failed check
        // returns at once and would leave the folder shut.
        const CliRun run = asSecondUser();
        ::chmod(QFile::encodeName(music + QStringLiteral("Album")).constData(), 0755);
        // One folder that cannot be read is enough to fail the run; both are expected by name in
        // the output.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.out.contains(
                QStringLiteral("failed: %1New: The folder cannot be read (Permission denied)").arg(music)),
            qPrintable(run.out));
        QVERIFY2(
            run.out.contains(
                QStringLiteral("failed: %1Album: The folder cannot be read (Permission denied)").arg(music)),
            qPrintable(run.out));
        auto after = contentsBelow(root + QStringLiteral("/DEST"));
        after.remove(QStringLiteral(".quenby-state"));
        // Album's MP3 is still there although its FLAC file was out of reach, and New, which could
        // not be read, has brought nothing in.
        QCOMPARE(after, before);
    }

    // Names of any form are kept and shown escaped; a file is no folder; DEST may not be a source's
    // own folder, also through a link.
    void namesAndRefusals()
    {
        const QString root = FDir.filePath(QStringLiteral("names"));
        const QString tmp = root + QStringLiteral("/tmp");
        const QString music = root + QStringLiteral("/bytes:Music/");
        QVERIFY(QDir().mkpath(music + QStringLiteral("Album")));
        QVERIFY(QDir().mkpath(tmp));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/a\nb.flac"), {.seconds = 0.1}));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/c.flac"), {.seconds = 0.1}));
        const QStringList arguments = {QStringLiteral("--mirror"), QStringLiteral("-o"),
                                       root + QStringLiteral("/DEST"), root + QStringLiteral("/bytes:Music")};
        QCOMPARE(runCli(arguments, {.temporaryFolder = tmp}).exitCode, 0);
        // The second run must find both files again from what the first one recorded, the one with
        // a line break in its name as well.
        CliRun run = runCli(arguments, {.temporaryFolder = tmp});
        QVERIFY2(
            run.err.contains(QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 2 unchanged")),
            qPrintable(run.err));

        // The user's file at a name with a line break: one line, the name escaped.
        const QString dest = root + QStringLiteral("/DEST/bytes:Music/Album/");
        // The program's MP3 is swapped for a file of the user's. Once c.flac is renamed, and a
        // user's file waits at the new name too, the run can neither move the old file nor write
        // the new one.
        QVERIFY(QFile::remove(dest + QStringLiteral("c.mp3")));
        QVERIFY(writeFile(dest + QStringLiteral("c.mp3"), "the user's own"));
        QVERIFY(QFile::rename(music + QStringLiteral("Album/c.flac"),
                              music + QStringLiteral("Album/c\x1b.flac")));
        QVERIFY(writeFile(dest + QStringLiteral("c\x1b.mp3"), "the user's own, too"));
        run = runCli(arguments, {.temporaryFolder = tmp});
        QCOMPARE(run.exitCode, 1);
        // The raw escape character must not reach the output, where a terminal would act on it; it
        // has to appear as the four characters \x1b.
        QVERIFY2(!run.out.contains(QChar(0x1b)) && run.out.contains(QStringLiteral("c\\x1b.mp3 (your own")),
                 qPrintable(run.out));

        // The source given here is a FLAC file and not a folder, which is a usage error (2) and
        // not a failed run (1).
        QCOMPARE(runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/DEST"),
                         music + QStringLiteral("Album/a\nb.flac")},
                        {.temporaryFolder = tmp})
                     .exitCode,
                 2);
        // The link leads to the source folder, so link/MP3 is really bytes:Music/MP3. Comparing
        // the paths as text would not show that.
        QVERIFY(QFile::link(music, root + QStringLiteral("/link")));
        run = runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/link/MP3"),
                      root + QStringLiteral("/bytes:Music")},
                     {.temporaryFolder = tmp});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("nothing was changed")), qPrintable(run.err));
        // Looks at the real path: the refusal must come before any folder is made.
        QVERIFY(!QFileInfo::exists(music + QStringLiteral("MP3")));
    }

    // A missing source folder (a disk not mounted) or an empty one: nothing is changed.
    void missingOrEmptySourceChangesNothing()
    {
        // A library with a full copy and changes waiting, so there are MP3s that a wrong run could
        // remove.
        const QString root = changedLibrary();
        QVERIFY(!root.isEmpty());
        const QString tmp = root + QStringLiteral("/tmp");
        const auto before = contentsBelow(root + QStringLiteral("/DEST"));
        QVERIFY(QDir(root + QStringLiteral("/Music")).removeRecursively());
        CliRun run = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is missing")) &&
                     run.err.contains(QStringLiteral("nothing was changed")),
                 qPrintable(run.err));
        // The second case: the folder is there but empty, as a mount point is with no disk on it.
        // It must be refused too, with a message of its own.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Music")));
        run = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("holds no FLAC, WAV, AIFF, MP3, AAC, Ogg or Opus file")),
                 qPrintable(run.err));
        // One comparison after both runs covers both, since neither may have changed a byte.
        QCOMPARE(contentsBelow(root + QStringLiteral("/DEST")), before);
    }

    // Qt Test runs interruptedRunsConverge() once for each row. A program can catch SIGINT and
    // SIGTERM and tidy up; SIGKILL cannot be caught, so that row shows what is left when no
    // clean-up code runs.
    void interruptedRunsConverge_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGKILL") << SIGKILL;
    }

    // Stopped at a random point, every MP3 is as it was or whole and new; the next run completes
    // the work.
    void interruptedRunsConverge()
    {
        QFETCH(int, signal);
        // The seed goes into the failure messages, so the same delays can be drawn again.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // Three stops for each signal, each on a new library, so that an earlier stop has no say
        // in the next.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString root = changedLibrary();
            QVERIFY(!root.isEmpty());
            const QString tmp = root + QStringLiteral("/tmp");
            const QString dest = root + QStringLiteral("/DEST");
            const auto before = contentsBelow(dest);

            QProcess cli;
            cli.setProcessEnvironment(cliEnvironment({.temporaryFolder = tmp}));
            cli.start(QStringLiteral(QUENBY_CLI),
                      QStringList{QStringLiteral("--jobs"), QStringLiteral("2")} + mirrorArguments(root));
            QVERIFY(cli.waitForStarted());
            // From 0 up to one less than FFirstRun, in ms. For a first run of 800 ms that is 0 to
            // 799, so the stop can fall before any work, in the middle of it or after the end.
            const int delay = random.bounded(static_cast<int>(FFirstRun));
            // qWait keeps the event loop running, so QProcess can notice the program's end and the
            // state asked for below is up to date.
            QTest::qWait(delay);
            // Never pid 0, which would be this whole process group: the run may have ended already.
            const qint64 pid = cli.processId();
            if (cli.state() == QProcess::Running && pid > 0)
                ::kill(static_cast<pid_t>(pid), signal);
            // waitForFinished() returns false for a process that has already ended, so the state
            // is asked first.
            QVERIFY(cli.state() == QProcess::NotRunning || cli.waitForFinished(60000));

            const QString context =
                QStringLiteral("seed %1, attempt %2, after %3 ms").arg(seed).arg(attempt).arg(delay);
            // The text file is the user's own and must be the same however the run was stopped.
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (it.key().endsWith(QStringLiteral(".txt")))
                    QCOMPARE(readFile(dest + u'/' + it.key()), it.value());
            const auto stopped = contentsBelow(dest);
            // A path with no entry in "before" gives empty bytes, so a new or moved MP3 such as
            // 01b.mp3 must pass as a whole file. Other files are not looked at here, as a killed
            // run may leave a temporary one; the list at the end rules those out.
            for (auto it = stopped.cbegin(); it != stopped.cend(); ++it)
                if (it.key().endsWith(QStringLiteral(".mp3")))
                    QVERIFY2(before.value(it.key()) == it.value() || isWholeMp3(dest + u'/' + it.key()),
                             qPrintable(context + QStringLiteral(": ") + it.key()));

            const CliRun next = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
            QVERIFY2(next.exitCode == 0, qPrintable(context + next.out + next.err));
            // A third run shows that the work is really done: 01b, 02, 03, 05, 06, 07 and 08 make
            // 7 unchanged.
            const CliRun settled = runCli(mirrorArguments(root), {.temporaryFolder = tmp});
            QVERIFY2(settled.err.contains(QStringLiteral(
                         "0 converted, 0 re-tagged, 0 moved, 0 removed, 7 unchanged, 0 failed")),
                     qPrintable(context + settled.err));
            const QStringList names = filesBelow(dest);
            // The full list, compared for equality: 01.mp3 and 04.mp3 are gone, nothing temporary
            // is left, and apart from the MP3s there are the program's two records and the user's
            // file.
            const QStringList expected = {
                QStringLiteral(".quenby-copy"),        QStringLiteral(".quenby-state"),
                QStringLiteral("Music/Album/01b.mp3"), QStringLiteral("Music/Album/02.mp3"),
                QStringLiteral("Music/Album/03.mp3"),  QStringLiteral("Music/Album/05.mp3"),
                QStringLiteral("Music/Album/06.mp3"),  QStringLiteral("Music/Album/07.mp3"),
                QStringLiteral("Music/Album/08.mp3"),  QStringLiteral("Music/mine.txt")};
            QVERIFY2(names == expected, qPrintable(context + names.join(u' ')));
        }
    }

    // On a FAT stick (which ignores case) a FLAC file renamed in case only moves its MP3 to the
    // new spelling; nothing is said to stand in the way.
    void caseOnlyRenameOnFat()
    {
        const QString root = FDir.filePath(QStringLiteral("fat"));
        const QString disk = root + QStringLiteral("/DEST");
        QVERIFY(QDir().mkpath(disk) && QDir().mkpath(root + QStringLiteral("/Music/Album")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/tmp")));
        for (const char* tool : {"mkfs.vfat", "fusefat"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QLatin1String(tool),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                    .isEmpty())
                QSKIP("mkfs.vfat and fusefat are needed");
        QFile image(root + QStringLiteral("/disk.img"));
        // 40 MiB, or 41943040 bytes. FAT32 needs at least 65525 clusters, which at 512 bytes each
        // take about 32 MiB, so a much smaller image would not do.
        QVERIFY(image.open(QIODevice::WriteOnly) && image.resize(qint64(40) << 20));
        // Closed before mkfs.vfat and fusefat open the same image by its name.
        image.close();
        QCOMPARE(QProcess::execute(QStringLiteral("mkfs.vfat"),
                                   {QStringLiteral("-F"), QStringLiteral("32"), image.fileName()}),
                 0);
        if (QProcess::execute(QStringLiteral("fusefat"),
                              {QStringLiteral("-o"), QStringLiteral("rw+"), image.fileName(), disk}) != 0)
            QSKIP("the FAT image cannot be mounted (FUSE)");
        // Set up once the mount has succeeded, so it unmounts on every way out, a failed check
        // included. The -l detaches the folder even if something still uses it.
        const auto unmount = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), disk});
        });
        QVERIFY(writeTestFlac(root + QStringLiteral("/Music/Album/Song.flac"), {.seconds = 0.1}));
        QCOMPARE(runCli(mirrorArguments(root), {.temporaryFolder = root + QStringLiteral("/tmp")}).exitCode,
                 0);
        // The rename is done in the library, which is not on the mounted disk; only the copy is on
        // FAT.
        QVERIFY(QFile::rename(root + QStringLiteral("/Music/Album/Song.flac"),
                              root + QStringLiteral("/Music/Album/song.flac")));
        const CliRun run = runCli(mirrorArguments(root), {.temporaryFolder = root + QStringLiteral("/tmp")});
        QVERIFY2(run.exitCode == 0 &&
                     run.err.contains(QStringLiteral("0 converted, 0 re-tagged, 1 moved, 0 removed")),
                 qPrintable(run.out + run.err));
        // The folder is listed to see the spelling that is stored. Asking whether song.mp3 exists
        // would also be true for Song.mp3 on a disk that ignores case.
        QCOMPARE(QDir(disk + QStringLiteral("/Music/Album")).entryList(QDir::Files),
                 QStringList{QStringLiteral("song.mp3")});
        // The new spelling must have been recorded as well, or the next run would move the file
        // again.
        const CliRun next = runCli(mirrorArguments(root), {.temporaryFolder = root + QStringLiteral("/tmp")});
        QVERIFY2(next.err.contains(
                     QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 1 unchanged, 0 failed")),
                 qPrintable(next.out + next.err));

        // A copy into the source folder under a spelling that differs in case is the same folder.
        QVERIFY(QDir().mkpath(disk + QStringLiteral("/Lib/Album")));
        QVERIFY(writeTestFlac(disk + QStringLiteral("/Lib/Album/a.flac"), {.seconds = 0.1}));
        // The source is Lib and the output lib/out. As text neither path is part of the other, but
        // on this disk they are the same folder, so the run must refuse.
        const CliRun inside = runCli({QStringLiteral("--mirror"), QStringLiteral("-o"),
                                      disk + QStringLiteral("/lib/out"), disk + QStringLiteral("/Lib")},
                                     {.temporaryFolder = root + QStringLiteral("/tmp")});
        QVERIFY2(inside.exitCode == 1 &&
                     inside.err.contains(QStringLiteral("would go into the source folder")),
                 qPrintable(inside.out + inside.err));
        // Album is still the one entry, so no "out" folder was made before the refusal.
        QCOMPARE(QDir(disk + QStringLiteral("/Lib")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Album")});
    }

    // --watch brings the copy in step as the library changes, a file added and one removed, and
    // ends cleanly on Ctrl+C, leaving nothing half-made and the user's own file as it was.
    void watchFollowsTheLibrary()
    {
        const QString root = FDir.filePath(QStringLiteral("watched"));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString copy = root + QStringLiteral("/DEST/Music/Album/");
        QVERIFY(QDir().mkpath(album));
        // The folder in the copy is made first, so the user's file is in place before the program
        // starts.
        QVERIFY(QDir().mkpath(copy));
        QVERIFY(writeTestFlac(album + QStringLiteral("01.flac"), {.seconds = 0.5}));
        QVERIFY(writeFile(copy + QStringLiteral("mine.txt"), "the user's own"));
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment({.temporaryFolder = FDir.path()}));
        cli.start(QStringLiteral(QUENBY_CLI),
                  {QStringLiteral("--mirror"), QStringLiteral("--watch"), QStringLiteral("-o"),
                   root + QStringLiteral("/DEST"), root + QStringLiteral("/Music")});
        // Ends the program if a check fails and the test returns early; after the normal end below
        // there is nothing left to kill. It is declared after cli, so it runs while cli still
        // exists.
        const auto killCli = qScopeGuard([&cli] {
            cli.kill();
            cli.waitForFinished();
        });
        QString err;
        // Waits up to 100 ms, adds what stderr has brought to the text so far and counts the
        // message in all of it. The text is kept whole because the message may arrive in pieces.
        // The program prints it when it is done with a pass and waits again, so the count is the
        // number of passes finished.
        const auto watching = [&] {
            cli.waitForReadyRead(100);
            err += QString::fromUtf8(cli.readAllStandardError());
            return err.count(QStringLiteral("watching the library for changes"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(watching() == 1, 60000);
        // Looked at after the message, when the pass is over and the MP3 must be complete.
        QVERIFY(isWholeMp3(copy + QStringLiteral("01.mp3")));

        QVERIFY(writeTestFlac(album + QStringLiteral("02.flac"), {.seconds = 0.5}));
        // The first pass gave count 1, so the new file must bring it to 2 and the removal below to
        // 3.
        QTRY_VERIFY_WITH_TIMEOUT(watching() == 2, 60000);
        QVERIFY(isWholeMp3(copy + QStringLiteral("02.mp3")));
        QVERIFY(QFile::remove(album + QStringLiteral("01.flac")));
        QTRY_VERIFY_WITH_TIMEOUT(watching() == 3, 60000);
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("01.mp3")));

        // The signal goes to the program alone and stands in for Ctrl+C.
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        QVERIFY(cli.waitForFinished(60000));
        // Fetches what was written between the last look and the end; "stopped watching" is in
        // that part.
        err += QString::fromUtf8(cli.readAllStandardError());
        // NormalExit means that the program dealt with SIGINT and returned by itself; ended by the
        // signal, it would show as a crash.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("stopped watching")), qPrintable(err));
        // Hidden files are included, so a temporary file left in the folder would make the lists
        // differ.
        QCOMPARE(QDir(copy).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("02.mp3"), QStringLiteral("mine.txt")}));
        QCOMPARE(readFile(copy + QStringLiteral("mine.txt")), QByteArray("the user's own"));
    }

    // Wrong usage must give exit code 2, which keeps it apart from the 1 of a run that failed or
    // refused.
    void usage()
    {
        const QString tmp = FDir.path();
        const QString folder = FDir.filePath(QStringLiteral("only-sub"));
        // The one FLAC file lies in a sub-folder, so a run without -r finds nothing and has to say
        // how to include it.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Album")));
        QVERIFY(writeTestFlac(folder + QStringLiteral("/Album/a.flac"), {.seconds = 0.1}));
        CliRun run = runCli({folder}, {.temporaryFolder = tmp});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(
                     QStringLiteral("nothing to convert; use -r (or --mirror) to include sub-folders")),
                 qPrintable(run.err));
        // Three combinations that are refused: --mirror without -o, --dry-run with neither
        // --mirror nor -o, and --existing together with --mirror.
        QCOMPARE(runCli({QStringLiteral("--mirror"), folder}, {.temporaryFolder = tmp}).exitCode, 2);
        QCOMPARE(runCli({QStringLiteral("--dry-run"), folder}, {.temporaryFolder = tmp}).exitCode, 2);
        QCOMPARE(runCli({QStringLiteral("--mirror"), QStringLiteral("--existing"), QStringLiteral("skip"),
                         QStringLiteral("-o"), tmp, folder},
                        {.temporaryFolder = tmp})
                     .exitCode,
                 2);
    }
};

// Makes a main() with a QCoreApplication, so the tests run without a display and still have the
// event loop that qWait and QProcess use. The class is declared in this source file, so the code
// moc makes for it is included after it.
QTEST_GUILESS_MAIN(TestCliMirror)
#include "TestCliMirror.moc"
