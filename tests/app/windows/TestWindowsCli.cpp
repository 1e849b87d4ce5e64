// quenby-cli.exe of the Windows package under Wine, held against the Linux build's quenby-cli: a
// small library with names in several scripts kept in step by both must give the same copy.

#include "CliRun.h"
#include "FileContents.h"
#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "PackageLock.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString Package = QStringLiteral(QUENBY_WINDOWS_PACKAGE);
// The Linux build's runs, beside Wine's slower ones.
const CliOptions LinuxRun{.timeLimit = std::chrono::minutes(5)};

QString windowsCli()
{
    return Package + QStringLiteral("/Quenby/quenby-cli.exe");
}

CliRun runWindowsCli(const WinePrefix& wine, const QStringList& arguments)
{
    const WineRun wineRun = wine.run(windowsCli(), arguments);
    CliRun run;
    if (!wineRun.finished)
        return run;
    run.exitCode = wineRun.exitCode;
    run.out = QString::fromUtf8(wineRun.out);
    run.err = QString::fromUtf8(wineRun.err);
    return run;
}

// Lines without the line ends a Windows program writes to a pipe, sorted: the files of a run
// finish in any order.
QStringList sortedLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// What a run reports on standard error, less what depends on the order in which files finish (the
// progress lines, "[2/4] NAME: converted (overall 60%)") and how long the run took.
QStringList reportLines(const QString& errors)
{
    static const QRegularExpression Duration(QStringLiteral(" in \\d+(\\.\\d)? s$| in \\d+ min \\d+ s$"));
    QStringList lines;
    for (QString line : sortedLines(errors))
        if (!line.startsWith(u'['))
            lines.append(line.remove(Duration));
    return lines;
}

// A playlist the copy wrote, less the copy's identity it records.
QByteArray withoutCopyIdentity(QByteArray playlist)
{
    static const QRegularExpression Identity(QStringLiteral("#QUENBY_COPY:[0-9a-f]+:"));
    return QString::fromUtf8(playlist).replace(Identity, QStringLiteral("#QUENBY_COPY:(identity):")).toUtf8();
}

// The files made, changed or removed.
QStringList changedFiles(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()) || after.value(it.key()) != it.value())
            changed.append(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changed.append(it.key());
    changed.sort();
    return changed;
}

// The MP3 stream of a file: what follows its ID3v2 tag, less an ID3v1 tag at its end.
QByteArray audioOf(const QByteArray& mp3)
{
    qsizetype start = 0;
    if (mp3.startsWith("ID3") && mp3.size() >= 10) {
        const auto byte = [&](int i) { return static_cast<qsizetype>(static_cast<unsigned char>(mp3[i])); };
        start = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
        if ((byte(5) & 0x10) != 0) // a footer
            start += 10;
    }
    qsizetype end = mp3.size();
    if (end - start >= 128 && mp3.mid(end - 128, 3) == "TAG")
        end -= 128;
    return mp3.mid(start, end - start);
}

// The frames of an MP3 that two copies of one library share: each copy has its own identity, and
// the source's time and file number are as each system reports them; its audio size is not.
QJsonObject comparableFrames(const QString& mp3)
{
    QJsonObject frames = readId3(mp3);
    frames.remove(QStringLiteral("TXXX:QUENBY_COPY"));
    const QString stat = QStringLiteral("TXXX:QUENBY_SOURCE_STAT");
    if (frames.contains(stat))
        frames.insert(stat, frames.value(stat).toString().section(u':', 0, 0));
    return frames;
}

QString differences(const QJsonObject& onWindows, const QJsonObject& onLinux)
{
    QStringList lines;
    QStringList keys = onWindows.keys() + onLinux.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (onWindows.value(key) != onLinux.value(key))
            lines.append(QStringLiteral("%1: Windows %2, Linux %3")
                             .arg(key, onWindows.value(key).toString().left(80),
                                  onLinux.value(key).toString().left(80)));
    return lines.join(u'\n');
}

struct Track
{
    QString file; // below the library
    QByteArray title;
    QByteArray artist;
    QByteArray album;
    int number;
};

const QList<Track> Tracks = {
    {QStringLiteral("Ünïcödé Album/01 Ünïcödé.flac"), "Ünïcödé", "Zoë Ärtist", "Ünïcödé Album", 1},
    {QStringLiteral("Ünïcödé Album/02 Пісня.flac"), "Пісня", "Зоя", "Ünïcödé Album", 2},
    {QStringLiteral("歌 Album/01 歌.flac"), "歌", "歌手", "歌 Album", 1},
    {QStringLiteral("歌 Album/02 🎸 Emoji.flac"), "🎸 Emoji", "歌手", "歌 Album", 2},
};

} // namespace

class TestWindowsCli : public QObject
{
    Q_OBJECT

private:
    PackageLock FPackage{QStringLiteral(QUENBY_WINDOWS_PACKAGE)};
    TestFolder FDir;
    WinePrefix FWine{QStringLiteral(QUENBY_WINE_PREFIX), false};
    QString FLibrary;
    QString FLinuxCopy;
    QString FWindowsCopy;
    CliRun FLinuxRun;
    CliRun FWindowsRun;

    QStringList mirrorArguments(const QString& copy, bool forWindows) const
    {
        if (forWindows)
            return {QStringLiteral("--mirror"), QStringLiteral("-o"), WinePrefix::windowsPath(copy),
                    WinePrefix::windowsPath(FLibrary)};
        return {QStringLiteral("--mirror"), QStringLiteral("-o"), copy, FLibrary};
    }

    // What the Windows program should print for a line of the Linux one: the same files under
    // their Windows names, in the copy of its own. Separators are compared as slashes.
    QStringList windowsLinesFor(const QStringList& linuxLines) const
    {
        QStringList lines;
        for (QString line : linuxLines)
            lines.append(line.replace(FLinuxCopy, QStringLiteral("Z:") + FWindowsCopy)
                             .replace(FLibrary, QStringLiteral("Z:") + FLibrary));
        lines.sort();
        return lines;
    }

    static QStringList withSlashes(QStringList lines)
    {
        for (QString& line : lines)
            line.replace(u'\\', u'/');
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY2(QFileInfo::exists(windowsCli()), qPrintable(windowsCli() + QStringLiteral(" is missing")));
        QString problem;
        QVERIFY2(FWine.prepare(problem), qPrintable(problem));

        // Real images: the copy's pictures are compared byte for byte.
        const QByteArray png =
            QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000002000000020103000000"
                                "48789f6700000006504c5445ff0000ffffff411d34110000000c494441"
                                "5408d7636060600000000400012734270a0000000049454e44ae426082");
        FLibrary = FDir.filePath(QStringLiteral("Музыка"));
        for (qsizetype i = 0; i < Tracks.size(); ++i) {
            const Track& track = Tracks.at(i);
            const QString path = FLibrary + u'/' + track.file;
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // Lengths apart, so that no two files have the same audio (which the copy takes for a
            // moved file).
            QVERIFY(writeTaggedFlac(path, false,
                                    {"TITLE=" + track.title, "ARTIST=" + track.artist, "ALBUM=" + track.album,
                                     "TRACKNUMBER=" + QByteArray::number(track.number)},
                                    {{3, "image/png", "", png}}, 44100 + 4410 * unsigned(i)));
        }
        QVERIFY(writeFile(FLibrary + QStringLiteral("/Mix.m3u8"),
                          "#EXTM3U\nÜnïcödé Album/02 Пісня.flac\n歌 Album/02 🎸 Emoji.flac\n"));

        FLinuxCopy = FDir.filePath(QStringLiteral("linux"));
        FWindowsCopy = FDir.filePath(QStringLiteral("windows"));
        FLinuxRun = runCli(mirrorArguments(FLinuxCopy, false), LinuxRun);
        QCOMPARE(FLinuxRun.exitCode, 0);
        FWindowsRun = runWindowsCli(FWine, mirrorArguments(FWindowsCopy, true));
        QVERIFY2(FWindowsRun.exitCode == 0, qPrintable(FWindowsRun.out + FWindowsRun.err));
    }

    void cleanupTestCase() { FWine.stopAll(); }

    void versionIsTheLinuxBuilds()
    {
        const CliRun onWindows = runWindowsCli(FWine, {QStringLiteral("--version")});
        QCOMPARE(onWindows.exitCode, 0);
        QCOMPARE(sortedLines(onWindows.out),
                 sortedLines(runCli({QStringLiteral("--version")}, LinuxRun).out));
        QVERIFY(onWindows.out.startsWith(QStringLiteral("quenby-cli " QUENBY_PRODUCT_VERSION)));
    }

    void copyHoldsTheSameFiles()
    {
        const QStringList files = filesBelow(FWindowsCopy);
        QCOMPARE(files, filesBelow(FLinuxCopy));
        QCOMPARE(files.filter(QStringLiteral(".mp3")).size(), Tracks.size());
        // What is not an MP3 (the playlist) is the same byte for byte, but for the copy's identity
        // and its own records, which hold it.
        for (const QString& file : files)
            if (!file.endsWith(QStringLiteral(".mp3")) && !QFileInfo(file).fileName().startsWith(u'.'))
                QCOMPARE(withoutCopyIdentity(readFile(FWindowsCopy + u'/' + file)),
                         withoutCopyIdentity(readFile(FLinuxCopy + u'/' + file)));
    }

    // The samples quenby-cli.exe decodes and hands its encoder are the Linux build's: its MP3s are
    // byte for byte what the shipped LAME writes from the WAV that Debian's flac decodes. The
    // Linux build's MP3s are compared too, and their first difference is reported, not failed: for
    // some signals LAME built with MinGW writes other frames than Debian's build of the same source
    // (the lame programs alike), a trait of the LAME build, not of Quenby.
    void audioIsWhatTheShippedLameWritesFromTheSameSamples()
    {
        const QString lame = QStringLiteral(QUENBY_WINDOWS_PACKAGE "/Quenby/lame.exe");
        QStringList different;
        for (const Track& track : Tracks) {
            const QString mp3 = QStringLiteral("Музыка/") + track.file.chopped(5) + QStringLiteral(".mp3");
            const QString wav = FDir.filePath(QStringLiteral("samples.wav"));
            const QString reference = FDir.filePath(QStringLiteral("reference.mp3"));
            QProcess flac;
            flac.start(QStringLiteral("flac"),
                       {QStringLiteral("-s"), QStringLiteral("-d"), QStringLiteral("-f"),
                        QStringLiteral("-o"), wav, FLibrary + u'/' + track.file});
            QVERIFY(flac.waitForFinished(60000) && flac.exitCode() == 0);
            const WineRun encoded =
                FWine.run(lame, {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("5"),
                                 WinePrefix::windowsPath(wav), WinePrefix::windowsPath(reference)});
            QVERIFY2(encoded.finished && encoded.exitCode == 0, encoded.err.constData());
            const QByteArray onWindows = audioOf(readFile(FWindowsCopy + u'/' + mp3));
            QVERIFY2(onWindows.size() > 1000, qPrintable(mp3));
            QVERIFY2(onWindows == audioOf(readFile(reference)), qPrintable(mp3));

            const QByteArray onLinux = audioOf(readFile(FLinuxCopy + u'/' + mp3));
            qsizetype at = 0;
            while (at < onWindows.size() && at < onLinux.size() && onWindows[at] == onLinux[at])
                ++at;
            if (onWindows != onLinux)
                different.append(QStringLiteral("%1: %2 and %3 bytes, the first difference at byte %4")
                                     .arg(mp3)
                                     .arg(onWindows.size())
                                     .arg(onLinux.size())
                                     .arg(at));
        }
        if (!different.isEmpty())
            qInfo("Not byte for byte the Linux build's (LAME built with MinGW):\n%s",
                  qPrintable(different.join(u'\n')));
    }

    void tagsAreTheLinuxBuilds()
    {
        for (const Track& track : Tracks) {
            const QString mp3 = QStringLiteral("/Музыка/") + track.file.chopped(5) + QStringLiteral(".mp3");
            const QJsonObject onWindows = comparableFrames(FWindowsCopy + mp3);
            const QJsonObject onLinux = comparableFrames(FLinuxCopy + mp3);
            QVERIFY2(onWindows == onLinux, qPrintable(track.file + u'\n' + differences(onWindows, onLinux)));
            QCOMPARE(onWindows.value(QStringLiteral("TIT2")).toString(), QString::fromUtf8(track.title));
            QVERIFY(onWindows.value(QStringLiteral("APIC:3"))
                        .toString()
                        .startsWith(QStringLiteral("image/png:")));
        }
    }

    // The window encodes with the packaged lame.exe, quenby-cli with the library inside it: the two
    // write the same MP3 files on Windows too.
    void encoderProgramWritesWhatTheLibraryWrites()
    {
        const QString copy = FDir.filePath(QStringLiteral("windows-lame"));
        const CliRun run =
            runWindowsCli(FWine, QStringList{QStringLiteral("--encoder"), QStringLiteral("lame")} +
                                     mirrorArguments(copy, true));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QStringList mp3s = filesBelow(FWindowsCopy).filter(QStringLiteral(".mp3"));
        QCOMPARE(filesBelow(copy).filter(QStringLiteral(".mp3")), mp3s);
        for (const QString& file : mp3s)
            QVERIFY2(audioOf(readFile(copy + u'/' + file)) == audioOf(readFile(FWindowsCopy + u'/' + file)),
                     qPrintable(file));
    }

    // A pipe gets the names in UTF-8, whatever the console's code page.
    void printsWhatTheLinuxBuildPrints()
    {
        QCOMPARE(withSlashes(sortedLines(FWindowsRun.out)),
                 withSlashes(windowsLinesFor(sortedLines(FLinuxRun.out))));
        QCOMPARE(reportLines(FWindowsRun.err), reportLines(FLinuxRun.err));
    }

    // The second run finds everything in step, as the Linux build's does, and leaves every MP3 as
    // it was.
    void secondRunChangesNothing()
    {
        const QMap<QString, QByteArray> linuxBefore = contentsBelow(FLinuxCopy);
        const QMap<QString, QByteArray> windowsBefore = contentsBelow(FWindowsCopy);
        const CliRun onLinux = runCli(mirrorArguments(FLinuxCopy, false), LinuxRun);
        QCOMPARE(onLinux.exitCode, 0);
        const CliRun onWindows = runWindowsCli(FWine, mirrorArguments(FWindowsCopy, true));
        QVERIFY2(onWindows.exitCode == 0, qPrintable(onWindows.out + onWindows.err));
        QCOMPARE(withSlashes(sortedLines(onWindows.out)),
                 withSlashes(windowsLinesFor(sortedLines(onLinux.out))));
        QCOMPARE(reportLines(onWindows.err), reportLines(onLinux.err));
        QVERIFY2(onWindows.err.contains(
                     QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, %1 unchanged")
                         .arg(Tracks.size())),
                 qPrintable(onWindows.err));
        const QStringList changed = changedFiles(windowsBefore, contentsBelow(FWindowsCopy));
        QCOMPARE(changed, changedFiles(linuxBefore, contentsBelow(FLinuxCopy)));
        QVERIFY2(changed.filter(QStringLiteral(".mp3")).isEmpty(), qPrintable(changed.join(u' ')));
    }

    // The batch's threads end while the program goes on: each run into a new copy (where every
    // worker matches the covers' and tags' patterns) ends without a crash on its way out. A thread
    // that crashed ended about every other run before, with the run's files and summary done and
    // its exit status 0, so the test looks at what Wine reports too.
    void batchThreadsEndCleanly()
    {
        const QString library = FDir.filePath(QStringLiteral("ending/Music"));
        QVERIFY(QDir().mkpath(library + QStringLiteral("/Album")));
        for (int track = 1; track <= 2; ++track)
            QVERIFY(writeTaggedFlac(library + QStringLiteral("/Album/0%1.flac").arg(track), false,
                                    {"TITLE=Track", "TRACKNUMBER=" + QByteArray::number(track)}, {},
                                    44100 + 4410 * unsigned(track)));
        for (int run = 1; run <= 4; ++run) {
            const QString copy = FDir.filePath(QStringLiteral("ending/DEST%1").arg(run));
            const CliRun ended =
                runWindowsCli(FWine, {QStringLiteral("--mirror"), QStringLiteral("-o"),
                                      WinePrefix::windowsPath(copy), WinePrefix::windowsPath(library)});
            QVERIFY2(ended.exitCode == 0, qPrintable(ended.err));
            QVERIFY2(!ended.err.contains(QStringLiteral("Unhandled")), qPrintable(ended.err));
            QVERIFY2(ended.err.contains(QStringLiteral("2 converted")), qPrintable(ended.err));
        }
    }

    // --watch on Windows: a watching process makes a new copy, waits, and the copy follows a FLAC
    // file added to the library meanwhile.
    void watchFollowsTheLibrary()
    {
        const QString library = FDir.filePath(QStringLiteral("watched/Music"));
        const QString copy = FDir.filePath(QStringLiteral("watched/DEST"));
        QVERIFY(QDir().mkpath(library + QStringLiteral("/Album")));
        QVERIFY(writeTaggedFlac(library + QStringLiteral("/Album/01.flac"), false, {"TITLE=One"}, {}, 44100));
        QProcess cli;
        FWine.start(cli, windowsCli(),
                    {QStringLiteral("--mirror"), QStringLiteral("--watch"), QStringLiteral("-o"),
                     WinePrefix::windowsPath(copy), WinePrefix::windowsPath(library)},
                    300);
        QString err;
        const auto watching = [&] {
            cli.waitForReadyRead(100);
            err += QString::fromUtf8(cli.readAllStandardError());
            return err.count(QStringLiteral("watching the library for changes"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(watching() == 1, qPrintable(err), 120000);
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/Music/Album/01.mp3")));
        QVERIFY(writeTaggedFlac(library + QStringLiteral("/Album/02.flac"), false, {"TITLE=Two"}, {}, 48000));
        QTRY_VERIFY2_WITH_TIMEOUT(watching() == 2, qPrintable(err), 120000);
        QVERIFY2(QFileInfo::exists(copy + QStringLiteral("/Music/Album/02.mp3")), qPrintable(err));
        cli.kill();
        cli.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestWindowsCli)

#include "TestWindowsCli.moc"
