#include "FlacFixtures.h"
#include "LameStreamCheck.h"
#include "TestAudio.h"
#include "TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QProcessEnvironment environmentIn(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("TMPDIR"), folder);
    return environment;
}

Run runCli(const QStringList& arguments, const QString& tmp)
{
    QProcess cli;
    cli.setProcessEnvironment(environmentIn(tmp));
    cli.start(QStringLiteral(QUENBY_CLI), arguments);
    Run run;
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// Every file below root, relative to it, with its content.
QHash<QString, QByteArray> filesBelow(const QString& root)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

bool isWholeMp3(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isWholeLameStream(file);
}

} // namespace

class TestCliMirror : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    int FLibraries = 0;
    qint64 FFirstRun = 1; // how long the last first run took, in ms: the span to stop a run within

    // A mirrored library: Music/Album/01..06.flac in DEST/Music/Album, and the user's own file.
    // Then changed: 01 renamed, 02 given a picture, 03 new audio, 04 deleted, 07 and 08 new.
    QString changedLibrary()
    {
        const QString root = FDir.filePath(QStringLiteral("library%1").arg(++FLibraries));
        const QString album = root + QStringLiteral("/Music/Album/");
        QDir().mkpath(album);
        QDir().mkpath(root + QStringLiteral("/DEST/Music"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        for (int i = 1; i <= 6; ++i)
            if (!writeTestFlac(album + QStringLiteral("0%1.flac").arg(i), {.seconds = 0.5 + 0.1 * i}))
                return {};
        if (!writeFile(root + QStringLiteral("/DEST/Music/mine.txt"), "the user's own"))
            return {};
        QElapsedTimer clock;
        clock.start();
        if (runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/DEST"),
                    root + QStringLiteral("/Music")},
                   root + QStringLiteral("/tmp"))
                .exitCode != 0)
            return {};
        FFirstRun = std::max<qint64>(1, clock.elapsed());
        const bool changed =
            QFile::rename(album + QStringLiteral("01.flac"), album + QStringLiteral("01b.flac")) &&
            addPictureBlock(album + QStringLiteral("02.flac"), 200) &&
            writeTestFlac(album + QStringLiteral("03.flac"), {.seconds = 0.9}) &&
            QFile::remove(album + QStringLiteral("04.flac")) &&
            writeTestFlac(album + QStringLiteral("07.flac"), {.seconds = 1.1}) &&
            writeTestFlac(album + QStringLiteral("08.flac"), {.seconds = 1.2});
        return changed ? root : QString();
    }

    static QStringList mirrorArguments(const QString& root)
    {
        return {QStringLiteral("--mirror"), QStringLiteral("-o"), root + QStringLiteral("/DEST"),
                root + QStringLiteral("/Music")};
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void dryRunSaysWhatARunDoes()
    {
        const QString root = changedLibrary();
        QVERIFY(!root.isEmpty());
        const QString tmp = root + QStringLiteral("/tmp");
        const QString dest = root + QStringLiteral("/DEST/Music/Album/");
        const QString album = root + QStringLiteral("/Music/Album/");
        const auto before = filesBelow(root + QStringLiteral("/DEST"));

        const Run dry = runCli(QStringList{QStringLiteral("--dry-run")} + mirrorArguments(root), tmp);
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(filesBelow(root + QStringLiteral("/DEST")), before);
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
        for (const QString& line : lines)
            QVERIFY2(dry.out.contains(line + u'\n'), qPrintable(dry.out));
        QCOMPARE(dry.out.count(u'\n'), 6);
        QVERIFY2(dry.err.contains(QStringLiteral(
                     "would be: 3 converted, 1 re-tagged, 1 moved, 1 removed, 2 unchanged, 0 failed")),
                 qPrintable(dry.err));

        const Run real = runCli(mirrorArguments(root), tmp);
        QCOMPARE(real.exitCode, 0);
        QVERIFY2(real.err.contains(
                     QStringLiteral("3 converted, 1 re-tagged, 1 moved, 1 removed, 2 unchanged, 0 failed")),
                 qPrintable(real.err));
        QVERIFY(
            real.out.contains(QStringLiteral("moved: %1 -> %2")
                                  .arg(dest + QStringLiteral("01.mp3"), dest + QStringLiteral("01b.mp3"))));
        QVERIFY(real.out.contains(QStringLiteral("removed: %1").arg(dest + QStringLiteral("04.mp3"))));
    }

    // A missing source folder (a disk not mounted) or an empty one: nothing is changed.
    void missingOrEmptySourceChangesNothing()
    {
        const QString root = changedLibrary();
        QVERIFY(!root.isEmpty());
        const QString tmp = root + QStringLiteral("/tmp");
        const auto before = filesBelow(root + QStringLiteral("/DEST"));
        QVERIFY(QDir(root + QStringLiteral("/Music")).removeRecursively());
        Run run = runCli(mirrorArguments(root), tmp);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is missing")) &&
                     run.err.contains(QStringLiteral("nothing was changed")),
                 qPrintable(run.err));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Music")));
        run = runCli(mirrorArguments(root), tmp);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("holds no FLAC file")), qPrintable(run.err));
        QCOMPARE(filesBelow(root + QStringLiteral("/DEST")), before);
    }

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
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString root = changedLibrary();
            QVERIFY(!root.isEmpty());
            const QString tmp = root + QStringLiteral("/tmp");
            const QString dest = root + QStringLiteral("/DEST");
            const auto before = filesBelow(dest);

            QProcess cli;
            cli.setProcessEnvironment(environmentIn(tmp));
            cli.start(QStringLiteral(QUENBY_CLI),
                      QStringList{QStringLiteral("--jobs"), QStringLiteral("2")} + mirrorArguments(root));
            QVERIFY(cli.waitForStarted());
            const int delay = random.bounded(static_cast<int>(FFirstRun));
            QTest::qWait(delay);
            // Never pid 0, which would be this whole process group: the run may have ended already.
            const qint64 pid = cli.processId();
            if (cli.state() == QProcess::Running && pid > 0)
                ::kill(static_cast<pid_t>(pid), signal);
            QVERIFY(cli.state() == QProcess::NotRunning || cli.waitForFinished(60000));

            const QString context =
                QStringLiteral("seed %1, attempt %2, after %3 ms").arg(seed).arg(attempt).arg(delay);
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (it.key().endsWith(QStringLiteral(".txt")))
                    QCOMPARE(readFile(dest + u'/' + it.key()), it.value());
            const auto stopped = filesBelow(dest);
            for (auto it = stopped.cbegin(); it != stopped.cend(); ++it)
                if (it.key().endsWith(QStringLiteral(".mp3")))
                    QVERIFY2(before.value(it.key()) == it.value() || isWholeMp3(dest + u'/' + it.key()),
                             qPrintable(context + QStringLiteral(": ") + it.key()));

            const Run next = runCli(mirrorArguments(root), tmp);
            QVERIFY2(next.exitCode == 0, qPrintable(context + next.out + next.err));
            const Run settled = runCli(mirrorArguments(root), tmp);
            QVERIFY2(settled.err.contains(QStringLiteral(
                         "0 converted, 0 re-tagged, 0 moved, 0 removed, 7 unchanged, 0 failed")),
                     qPrintable(context + settled.err));
            QStringList names = filesBelow(dest).keys();
            names.sort();
            const QStringList expected = {
                QStringLiteral(".quenby-copy"),       QStringLiteral("Music/Album/01b.mp3"),
                QStringLiteral("Music/Album/02.mp3"), QStringLiteral("Music/Album/03.mp3"),
                QStringLiteral("Music/Album/05.mp3"), QStringLiteral("Music/Album/06.mp3"),
                QStringLiteral("Music/Album/07.mp3"), QStringLiteral("Music/Album/08.mp3"),
                QStringLiteral("Music/mine.txt")};
            QVERIFY2(names == expected, qPrintable(context + names.join(u' ')));
        }
    }

    void usage()
    {
        const QString tmp = FDir.path();
        const QString folder = FDir.filePath(QStringLiteral("only-sub"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Album")));
        QVERIFY(writeTestFlac(folder + QStringLiteral("/Album/a.flac"), {.seconds = 0.1}));
        Run run = runCli({folder}, tmp);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(
                     QStringLiteral("nothing to convert; use -r (or --mirror) to include sub-folders")),
                 qPrintable(run.err));
        QCOMPARE(runCli({QStringLiteral("--mirror"), folder}, tmp).exitCode, 2);
        QCOMPARE(runCli({QStringLiteral("--dry-run"), folder}, tmp).exitCode, 2);
        QCOMPARE(runCli({QStringLiteral("--mirror"), QStringLiteral("--existing"), QStringLiteral("skip"),
                         QStringLiteral("-o"), tmp, folder},
                        tmp)
                     .exitCode,
                 2);
    }
};

QTEST_GUILESS_MAIN(TestCliMirror)
#include "TestCliMirror.moc"
