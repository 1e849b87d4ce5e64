// A run of quenby-cli killed at any instant: strace kills it at the n-th call of one kind (rename,
// write, fsync, unlink, mkdir, open), for every n that a whole run makes, on an ordinary folder and
// on FAT32 and exFAT through FUSE. The next run must leave every MP3 whole under its plain name,
// with no scratch file, empty file or numbered twin left, and the run after it must have nothing
// to do.

#include "CliRun.h"
#include "FileContents.h"
#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "MountedDisk.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "conversion/Conversion/LameStreamCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

enum class Scenario
{
    FirstMirror,   // --mirror into an empty DEST
    ChangedMirror, // --mirror after a tag edit, a rename, a removal and a new file
    // The same with --replaygain and --copy-art, over an album with its cover: album figures and
    // pictures kept in step too
    LevelledMirror,
    PlainRun, // -r -o into an empty DEST
};

// The system calls of one kind, as strace names them.
QString callsOf(const QString& kind)
{
    static const QHash<QString, QString> Calls{
        {QStringLiteral("rename"), QStringLiteral("rename,renameat,renameat2")},
        {QStringLiteral("write"), QStringLiteral("write,pwrite64,writev")},
        {QStringLiteral("fsync"), QStringLiteral("fsync,fdatasync")},
        {QStringLiteral("unlink"), QStringLiteral("unlink,unlinkat")},
        {QStringLiteral("mkdir"), QStringLiteral("mkdir,mkdirat")},
        {QStringLiteral("open"), QStringLiteral("open,openat")},
    };
    return Calls.value(kind);
}

struct CallRange
{
    int first = 0; // the lowest count at which a call names the work folder
    int last = 0;  // the largest count of any one call in any one thread
};

// The counts of the traced run's calls to kill at: strace counts each call of a set apart, per
// thread, so killing at each n of the range kills at every instant from the run's first step in
// work on (before it, the program is only starting).
CallRange callRange(const QString& traceFile, const QString& work)
{
    QFile file(traceFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, int> perThreadAndCall;
    static const QRegularExpression Line(QStringLiteral("^(\\d+)\\s+(\\w+)\\("));
    CallRange range;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch match = Line.match(line);
        if (!match.hasMatch())
            continue;
        const int count = ++perThreadAndCall[match.captured(1) + u' ' + match.captured(2)];
        range.last = std::max(range.last, count);
        if (line.contains(work) && (range.first == 0 || count < range.first))
            range.first = count;
    }
    if (range.first == 0)
        range.first = 1; // writes name no folder
    return range;
}

// What is wrong with DEST after a run that should have finished the work: MP3s of files that are
// not whole under their names, and anything else left (scratch files and notes, empty files,
// numbered twins).
QStringList problemsIn(const QString& dest, const QStringList& mp3s)
{
    QStringList problems;
    for (const QString& mp3 : mp3s) {
        if (!mp3.endsWith(QStringLiteral(".mp3")))
            continue;
        QFile file(dest + u'/' + mp3);
        if (!file.open(QIODevice::ReadOnly) || !isWholeLameStream(file))
            problems.append(QStringLiteral("not whole: ") + mp3);
    }
    static const QStringList Kept{QStringLiteral(".quenby-copy"), QStringLiteral(".quenby-state")};
    QDirIterator it(dest, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = QDir(dest).relativeFilePath(info.filePath());
        if (Kept.contains(relative) || info.fileName() == QStringLiteral(".quenby-copies"))
            continue;
        if (info.fileName().startsWith(QStringLiteral(".quenby-")))
            problems.append(QStringLiteral("left: ") + relative);
        else if (info.size() == 0)
            problems.append(QStringLiteral("empty: ") + relative);
        else if (!mp3s.contains(relative))
            problems.append(QStringLiteral("unexpected: ") + relative);
    }
    return problems;
}

} // namespace

class TestCliKills : public QObject
{
    Q_OBJECT

    TestFolder FDir;
    QString FStrace;

    // The library below work, and for the changed mirrors its copy in dest made before the library
    // changed. The files that the finished work leaves in dest: MP3s, then the copy's picture.
    QStringList prepare(const QString& work, const QString& dest, Scenario scenario)
    {
        const QString music = work + QStringLiteral("/Music/");
        QDir().mkpath(music + QStringLiteral("A"));
        QDir().mkpath(music + QStringLiteral("B"));
        QDir().mkpath(work + QStringLiteral("/tmp"));
        // A is one album, long enough to measure; 1.flac's tags are edited, which leaves its audio.
        if (!writeTaggedFlac(music + QStringLiteral("A/1.flac"), false, {"TITLE=one", "ALBUM=A"}, {},
                             22050) ||
            !writeTaggedFlac(music + QStringLiteral("A/2.flac"), false, {"ALBUM=A"}, {}, 26460) ||
            !writeTestFlac(music + QStringLiteral("B/3.flac"), {.seconds = 0.5}) ||
            !writeFile(music + QStringLiteral("A/cover.jpg"), "a cover"))
            return {};
        if (scenario != Scenario::ChangedMirror && scenario != Scenario::LevelledMirror)
            return {QStringLiteral("Music/A/1.mp3"), QStringLiteral("Music/A/2.mp3"),
                    QStringLiteral("Music/B/3.mp3")};
        if (runProgram(QStringLiteral(QUENBY_CLI), arguments(work, dest, scenario),
                       {.temporaryFolder = work + QStringLiteral("/tmp")})
                .exitCode != 0)
            return {};
        const bool changed =
            writeTaggedFlac(music + QStringLiteral("A/1.flac"), false, {"TITLE=edited", "ALBUM=A"}, {},
                            22050) &&
            QFile::rename(music + QStringLiteral("A/2.flac"), music + QStringLiteral("A/2b.flac")) &&
            QFile::remove(music + QStringLiteral("B/3.flac")) &&
            writeTaggedFlac(music + QStringLiteral("A/4.flac"), false, {"ALBUM=A"}, {}, 30870) &&
            writeFile(music + QStringLiteral("A/cover.jpg"), "a new cover");
        if (!changed)
            return {};
        QStringList files{QStringLiteral("Music/A/1.mp3"), QStringLiteral("Music/A/2b.mp3"),
                          QStringLiteral("Music/A/4.mp3")};
        if (scenario == Scenario::LevelledMirror)
            files.append(QStringLiteral("Music/A/cover.jpg"));
        return files;
    }

    // The library lies in work; DEST, on the disk under test, is dest.
    static QStringList arguments(const QString& work, const QString& dest, Scenario scenario)
    {
        QStringList arguments{scenario == Scenario::PlainRun ? QStringLiteral("-r")
                                                             : QStringLiteral("--mirror"),
                              QStringLiteral("-j"), QStringLiteral("1")};
        if (scenario == Scenario::LevelledMirror)
            arguments += {QStringLiteral("--replaygain"), QStringLiteral("--copy-art")};
        return arguments + QStringList{QStringLiteral("-o"), dest, work + QStringLiteral("/Music")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FStrace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    }

    void nextRunFinishesAKilledOne_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("kind");
        const std::pair<Disk, const char*> disks[] = {
            {Disk::Folder, "folder"}, {Disk::Fat32, "FAT32"}, {Disk::ExFat, "exFAT"}};
        const std::pair<Scenario, const char*> scenarios[] = {{Scenario::FirstMirror, "first mirror"},
                                                              {Scenario::ChangedMirror, "changed mirror"},
                                                              {Scenario::LevelledMirror, "levelled mirror"},
                                                              {Scenario::PlainRun, "plain run"}};
        for (const auto& [disk, diskName] : disks)
            for (const auto& [scenario, scenarioName] : scenarios)
                for (const char* kind : {"rename", "write", "fsync", "unlink", "mkdir", "open"})
                    QTest::addRow("%s, %s, %s", diskName, scenarioName, kind)
                        << disk << scenario << QString::fromLatin1(kind);
    }

    void nextRunFinishesAKilledOne()
    {
        QFETCH(Disk, disk);
        QFETCH(Scenario, scenario);
        QFETCH(QString, kind);
        if (FStrace.isEmpty())
            QSKIP("strace is needed to kill a run at a given call");
        const QString base = FDir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, base, 64); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString work = base + QStringLiteral("/work");
        const QString dest = mounted.root() + QStringLiteral("/DEST");
        const QString tmp = base + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));

        // How many calls of the kind a whole run makes, traced.
        QVERIFY(!prepare(work, dest, scenario).isEmpty());
        const QString trace = base + QStringLiteral("/trace");
        const CliRun traced =
            runProgram(FStrace,
                       QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                                   QStringLiteral("-e"), QStringLiteral("trace=") + callsOf(kind),
                                   QStringLiteral(QUENBY_CLI)} +
                           arguments(work, dest, scenario),
                       {.temporaryFolder = tmp});
        QVERIFY2(traced.exitCode == 0, qPrintable(traced.out + traced.err));
        const CallRange range = callRange(trace, dest);
        if (range.last == 0)
            QSKIP("this run makes no such call");

        qInfo("killed at each of %d calls", range.last - range.first + 1);
        for (int n = range.first; n <= range.last; ++n) {
            QVERIFY(QDir(work).removeRecursively() && QDir(dest).removeRecursively());
            const QStringList mp3s = prepare(work, dest, scenario);
            QVERIFY(!mp3s.isEmpty());
            const CliRun killed = runProgram(
                FStrace,
                QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                            QStringLiteral("/dev/null"), QStringLiteral("-e"),
                            QStringLiteral("trace=") + callsOf(kind), QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(callsOf(kind)).arg(n),
                            QStringLiteral(QUENBY_CLI)} +
                    arguments(work, dest, scenario),
                {.temporaryFolder = tmp});
            const QString at =
                QStringLiteral("killed at %1 #%2 (exit %3)").arg(kind).arg(n).arg(killed.exitCode);
            const CliRun next = runProgram(QStringLiteral(QUENBY_CLI), arguments(work, dest, scenario),
                                           {.temporaryFolder = tmp});
            QVERIFY2(next.exitCode == 0, qPrintable(at + u'\n' + next.out + next.err));
            QStringList problems = problemsIn(dest, mp3s);
            // Each MP3 of the album has its album's figures, whatever the killed run left undone.
            if (scenario == Scenario::LevelledMirror)
                for (const QString& mp3 : mp3s)
                    if (mp3.endsWith(QStringLiteral(".mp3")) &&
                        !readId3(dest + u'/' + mp3).contains(QStringLiteral("TXXX:REPLAYGAIN_ALBUM_GAIN")))
                        problems.append(QStringLiteral("no album figures: ") + mp3);
            QVERIFY2(problems.isEmpty(), qPrintable(at + u'\n' + problems.join(u'\n') + u'\n' + next.out));
            const CliRun after = runProgram(QStringLiteral(QUENBY_CLI), arguments(work, dest, scenario),
                                            {.temporaryFolder = tmp});
            const QString nothing =
                scenario == Scenario::PlainRun
                    ? QStringLiteral("0 converted, 0 skipped, 3 up to date, 0 failed")
                    : QStringLiteral("0 converted, 0 re-tagged, 0 moved, 0 removed, 3 unchanged, "
                                     "0 failed");
            QVERIFY2(after.exitCode == 0 && after.err.contains(nothing),
                     qPrintable(at + u'\n' + after.out + after.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliKills)
#include "TestCliKills.moc"
