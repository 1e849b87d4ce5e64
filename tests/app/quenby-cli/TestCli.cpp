#include "TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList& arguments, const QString& workingFolder = {})
{
    QProcess cli;
    if (!workingFolder.isEmpty())
        cli.setWorkingDirectory(workingFolder);
    cli.start(QStringLiteral(QUENBY_CLI), arguments);
    Run run;
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = cli.exitCode();
    run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return run;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;

    QString flac(const QString& relative, double seconds = 0.3)
    {
        const QString file = FDir.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        return writeTestFlac(file, {.seconds = seconds}) ? file : QString();
    }

private Q_SLOTS:
    void convertsNextToSources()
    {
        const QString a = flac(QStringLiteral("next/a.flac"));
        const QString b = flac(QStringLiteral("next/b.flac"));
        const Run run = runCli({a, b});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(
            QStringLiteral("converted: %1 -> %2").arg(a, FDir.filePath(QStringLiteral("next/a.mp3")))));
        QVERIFY(decodeMp3(FDir.filePath(QStringLiteral("next/b.mp3"))).ok);
        // A second run does not overwrite: the next free number is taken.
        QCOMPARE(runCli({a}).exitCode, 0);
        QVERIFY(QFileInfo::exists(FDir.filePath(QStringLiteral("next/a (2).mp3"))));
    }

    void outputFolderIsCreatedAndNamesStayUnique()
    {
        const QString x1 = flac(QStringLiteral("one/x.flac"));
        const QString x2 = flac(QStringLiteral("two/x.flac"));
        const QString out = FDir.filePath(QStringLiteral("out/deep/er"));
        const Run run = runCli({QStringLiteral("--output-dir"), out, x1, x2});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/x.mp3")));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/x (2).mp3")));
    }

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
        const Run run = runCli({folder, folder + QStringLiteral("/a.flac")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(QStringLiteral("converted:")), 1);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/.hidden.mp3")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sub/deep.mp3")));
    }

    void failuresAreReportedWithTheirReason()
    {
        const QString good = flac(QStringLiteral("mixed/good.flac"));
        const QString bad = FDir.filePath(QStringLiteral("mixed/bad.flac"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not audio");
        file.close();
        const Run run = runCli({bad, good});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains(QStringLiteral("failed: %1: ").arg(bad)));
        QVERIFY(run.out.contains(QStringLiteral("converted: %1").arg(good)));
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("mixed/bad.mp3"))));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bitrate=320"), QStringLiteral("a.flac")};
        QTest::newRow("no FLAC file") << QStringList{QStringLiteral("song.mp3")};
        QTest::newRow("output folder under a file") << QStringList{
            QStringLiteral("--output-dir"), QStringLiteral("/dev/null/out"), QStringLiteral("a.flac")};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Run run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
    }

    void helpAndVersion()
    {
        const Run help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("--output-dir")));
        const Run version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.contains(QStringLiteral("1.4")));
    }

    void interruptCancelsCleanly()
    {
        const QString first = flac(QStringLiteral("long/first.flac"), 60.0);
        const QString second = flac(QStringLiteral("long/second.flac"), 1.0);
        const QString mp3 = FDir.filePath(QStringLiteral("long/first.mp3"));
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("1"), first, second});
        QVERIFY(cli.waitForStarted());
        // Interrupt once the encoder has begun writing its temporary file.
        const QDir folder(FDir.filePath(QStringLiteral("long")));
        const auto written = [&] {
            const QFileInfoList parts =
                folder.entryInfoList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden);
            return !parts.isEmpty() && parts.first().size() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(written(), 30000);
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 130);
        QVERIFY(!QFileInfo::exists(mp3));
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("long/second.mp3"))));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("first.flac"), QStringLiteral("second.flac")}));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
