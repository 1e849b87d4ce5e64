#include "FlacFixtures.h"
#include "Id3Frames.h"
#include "TestAudio.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // As CI and services run it: the C locale, in which text outside ASCII must still arrive whole.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANG"));
    cli.setProcessEnvironment(environment);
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
    TestFolder FDir;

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
        QTest::addColumn<QString>("message"); // what the error must say
        const auto row = [](const char* name, QStringList arguments, const char* message) {
            QTest::newRow(name) << arguments << QString::fromUtf8(message);
        };
        const QString a = QStringLiteral("a.flac");
        row("nothing", {}, "no files given");
        row("unknown option", {QStringLiteral("--bitrate=320"), a}, "bitrate");
        row("no FLAC file", {QStringLiteral("song.mp3")}, "nothing to convert");
        row("output folder under a file",
            {QStringLiteral("--output-dir"), QStringLiteral("/dev/null/out"), a},
            "cannot create the output folder");
        row("quality too high", {QStringLiteral("--vbr"), QStringLiteral("10"), a}, "from 0 (best) to 9");
        row("quality not a number", {QStringLiteral("--vbr"), QStringLiteral("high"), a},
            "from 0 (best) to 9");
        row("bitrate not the encoder's", {QStringLiteral("--cbr"), QStringLiteral("100"), a}, "96, 112, 128");
        row("average bitrate too low", {QStringLiteral("--abr"), QStringLiteral("4"), a}, "from 8 to 320");
        row("two modes",
            {QStringLiteral("--vbr"), QStringLiteral("2"), QStringLiteral("--cbr"), QStringLiteral("128"), a},
            "one of --vbr, --cbr and --abr");
        row("no jobs", {QStringLiteral("--jobs"), QStringLiteral("0"), a}, "from 1 to 256");
        row("unknown existing choice", {QStringLiteral("--existing"), QStringLiteral("replace"), a},
            "number, skip or overwrite");
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // Tags and the front cover reach the MP3, text in any script intact under the C locale;
    // --no-tags leaves them out.
    void tagsAndCover()
    {
        const QString source = FDir.filePath(QStringLiteral("tags/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
        QVERIFY(writeTaggedFlac(source, false,
                                {"TITLE=Пісня 歌 \"quoted\" back\\", "ARTIST=-dash", "ARTIST=Second",
                                 "ALBUM=Album", "ALBUMARTIST=Various", "DATE=2019-05-01", "TRACKNUMBER=3",
                                 "TRACKTOTAL=12", "DISCNUMBER=1", "DISCTOTAL=2", "GENRE=Jazz"},
                                {{4, "image/png", "", png}, {3, "image/png", "", png}}));
        const QString out = FDir.filePath(QStringLiteral("tags/out"));
        QCOMPARE(runCli({QStringLiteral("-o"), out, source}).exitCode, 0);
        const QJsonObject frames = readId3(out + QStringLiteral("/song.mp3"));
        QCOMPARE(frames.value(QStringLiteral("TIT2")).toString(),
                 QStringLiteral("Пісня 歌 \"quoted\" back\\"));
        QCOMPARE(frames.value(QStringLiteral("TPE1")).toString(), QStringLiteral("-dash; Second"));
        QCOMPARE(frames.value(QStringLiteral("TALB")).toString(), QStringLiteral("Album"));
        QCOMPARE(frames.value(QStringLiteral("TPE2")).toString(), QStringLiteral("Various"));
        QCOMPARE(frames.value(QStringLiteral("TYER")).toString(), QStringLiteral("2019"));
        QCOMPARE(frames.value(QStringLiteral("TRCK")).toString(), QStringLiteral("3/12"));
        QCOMPARE(frames.value(QStringLiteral("TPOS")).toString(), QStringLiteral("1/2"));
        QCOMPARE(frames.value(QStringLiteral("TCON")).toString(), QStringLiteral("Jazz"));
        QCOMPARE(frames.value(QStringLiteral("APIC")).toString(),
                 QStringLiteral("image/png:") + QString::fromLatin1(png.toHex()));
        // The cover's own temporary file is gone.
        QVERIFY(QDir::temp().entryList({QStringLiteral("quenby-cover-*")}).isEmpty());

        const QString bare = FDir.filePath(QStringLiteral("tags/bare"));
        QCOMPARE(runCli({QStringLiteral("--no-tags"), QStringLiteral("-o"), bare, source}).exitCode, 0);
        QVERIFY(decodeMp3(bare + QStringLiteral("/song.mp3")).ok);
        QVERIFY(readId3(bare + QStringLiteral("/song.mp3")).isEmpty());
    }

    // A picture the encoder does not take is left out with a warning; the file still converts.
    void refusedCoverIsLeftOut()
    {
        const QString source = FDir.filePath(QStringLiteral("webp/song.flac"));
        QDir().mkpath(QFileInfo(source).path());
        QVERIFY(
            writeTaggedFlac(source, false, {"TITLE=x"}, {{3, "image/webp", "", QByteArray("RIFF0000WEBP")}}));
        const Run run = runCli({source});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(QStringLiteral("cover picture was left out")), qPrintable(run.err));
        QCOMPARE(
            readId3(FDir.filePath(QStringLiteral("webp/song.mp3"))).value(QStringLiteral("TIT2")).toString(),
            QStringLiteral("x"));
    }

    // -r rebuilds the tree below the output folder, starting with the given folder's own name.
    void recursiveTree()
    {
        flac(QStringLiteral("lib/Music/Artist/Album/01 Song.flac"));
        flac(QStringLiteral("lib/Music/top.flac"));
        flac(QStringLiteral("lib/Music/.hidden/h.flac"));
        const QString out = FDir.filePath(QStringLiteral("lib/mp3"));
        const Run run = runCli(
            {QStringLiteral("-r"), QStringLiteral("-o"), out, FDir.filePath(QStringLiteral("lib/Music"))});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(decodeMp3(out + QStringLiteral("/Music/Artist/Album/01 Song.mp3")).ok);
        QVERIFY(decodeMp3(out + QStringLiteral("/Music/top.mp3")).ok);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/Music/.hidden")));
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
        QTest::newRow("overwrite, conversion fails") << "overwrite" << false << "failed:" << true << "no";
    }
    void existingChoices()
    {
        QFETCH(QString, choice);
        QFETCH(bool, sourceWorks);
        const QString folder = FDir.filePath(QStringLiteral("existing-%1-%2").arg(choice).arg(sourceWorks));
        const QString source = folder + QStringLiteral("/song.flac");
        QDir().mkpath(folder);
        if (sourceWorks) {
            QVERIFY(writeTestFlac(source, {.seconds = 0.3}));
        } else {
            QFile bad(source);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("not audio");
        }
        const QString old = folder + QStringLiteral("/song.mp3");
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write("the old MP3");
        oldFile.close();

        const Run run = runCli({QStringLiteral("--existing"), choice, source});
        QFETCH(QString, line);
        QFETCH(bool, oldKept);
        QFETCH(QString, numbered);
        QVERIFY2(run.out.startsWith(line), qPrintable(run.out));
        QCOMPARE(QFileInfo(old).size() == 11, oldKept);
        if (!oldKept)
            QVERIFY(decodeMp3(old).ok);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/song (2).mp3")),
                 numbered == QStringLiteral("yes"));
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
        const QString source = flac(QStringLiteral("quality/%1.flac").arg(kbps), 6.0);
        const QString out = FDir.filePath(QStringLiteral("quality/out-%1").arg(options.join(u'-')));
        QCOMPARE(runCli(options + QStringList{QStringLiteral("--no-tags"), QStringLiteral("-o"), out, source})
                     .exitCode,
                 0);
        const QString mp3 = out + QStringLiteral("/%1.mp3").arg(kbps);
        const double measured = static_cast<double>(QFileInfo(mp3).size()) * 8.0 / 6.0 / 1000.0;
        QVERIFY2(qAbs(measured - kbps) <= kbps * 0.12, qPrintable(QString::number(measured)));
    }

    // Two runs into one folder with the same names: every MP3 is its own, none is lost.
    void twoRunsIntoOneFolder()
    {
        QStringList first;
        QStringList second;
        for (int i = 0; i < 6; ++i) {
            first.append(flac(QStringLiteral("race/a/track%1.flac").arg(i), 0.5));
            second.append(flac(QStringLiteral("race/b/track%1.flac").arg(i), 0.5));
        }
        const QString out = FDir.filePath(QStringLiteral("race/out"));
        QProcess one;
        QProcess two;
        one.start(QStringLiteral(QUENBY_CLI), QStringList{QStringLiteral("-o"), out} + first);
        two.start(QStringLiteral(QUENBY_CLI), QStringList{QStringLiteral("-o"), out} + second);
        QVERIFY(one.waitForFinished(120000) && two.waitForFinished(120000));
        QCOMPARE(one.exitCode(), 0);
        QCOMPARE(two.exitCode(), 0);
        const QString lines = QString::fromUtf8(one.readAllStandardOutput() + two.readAllStandardOutput());
        QSet<QString> published;
        for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts))
            published.insert(line.section(QStringLiteral(" -> "), 1));
        QCOMPARE(published.size(), 12);
        for (const QString& mp3 : published)
            QVERIFY2(decodeMp3(mp3).ok, qPrintable(mp3));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 12);
    }

    // SIGTERM and SIGHUP stop every worker: no MP3, no temporary file, 128 + the signal.
    void signalsStopEveryWorker_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("hung up") << int(SIGHUP);
    }
    void signalsStopEveryWorker()
    {
        QFETCH(int, signal);
        const QString folder = FDir.filePath(QStringLiteral("signal%1").arg(signal));
        const QString a = flac(QStringLiteral("signal%1/a.flac").arg(signal), 60.0);
        const QString b = flac(QStringLiteral("signal%1/b.flac").arg(signal), 60.0);
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("2"), a, b});
        QVERIFY(cli.waitForStarted());
        const QDir dir(folder);
        QTRY_VERIFY_WITH_TIMEOUT(
            dir.entryList({QStringLiteral(".quenby-*")}, QDir::Files | QDir::Hidden).size() == 2, 30000);
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + signal);
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac")}));
    }

    // The live line as a terminal receives it: counter and percentage first, then the time left,
    // then the names of the files being encoded, two of them at once.
    void liveLineAtATerminal()
    {
        const QString a = flac(QStringLiteral("live/a.flac"), 20.0);
        const QString b = flac(QStringLiteral("live/b.flac"), 20.0);
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        QVERIFY(grantpt(terminal) == 0 && unlockpt(terminal) == 0);
        winsize size{};
        size.ws_col = 120;
        size.ws_row = 24;
        QVERIFY(ioctl(terminal, TIOCSWINSZ, &size) == 0);
        QProcess cli;
        cli.setStandardErrorFile(QString::fromLocal8Bit(ptsname(terminal)));
        cli.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("--jobs"), QStringLiteral("2"), a, b});
        QVERIFY(cli.waitForStarted());
        QByteArray shown;
        for (bool running = true; running;) {
            running = !cli.waitForFinished(10);
            pollfd ready{terminal, POLLIN, 0};
            while (::poll(&ready, 1, running ? 0 : 200) > 0 && (ready.revents & POLLIN) != 0) {
                char buffer[4096];
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                shown.append(buffer, got);
            }
        }
        ::close(terminal);
        QCOMPARE(cli.exitCode(), 0);
        const QRegularExpression line(QStringLiteral(R"(^\[(\d)/2\] (\d+)%(  \d+:\d\d left)?  (.*)$)"));
        bool both = false;
        int lines = 0;
        for (const QString& drawn : QString::fromUtf8(shown).split(QStringLiteral("\r\x1b[K"))) {
            const QRegularExpressionMatch match = line.match(drawn);
            if (!match.hasMatch())
                continue;
            ++lines;
            QVERIFY2(drawn.size() < 120, qPrintable(drawn));
            // In the order the two started, which the workers decide.
            const QString names = match.captured(4);
            both = both || names == QStringLiteral("a.flac, b.flac") ||
                   names == QStringLiteral("b.flac, a.flac");
        }
        QVERIFY2(lines > 2, shown.constData());
        QVERIFY2(both, shown.constData());
    }

    // -r names a sub-folder it cannot open, with the reason, and fails the run; the rest converts.
    void unreadableSubFolderFailsTheRun()
    {
        const QString root = FDir.filePath(QStringLiteral("shut"));
        QVERIFY(!flac(QStringLiteral("shut/a.flac")).isEmpty());
        QVERIFY(!flac(QStringLiteral("shut/closed/b.flac")).isEmpty());
        QStringList command = {QStringLiteral(QUENBY_CLI), QStringLiteral("-r"), root};
        if (::geteuid() == 0) {
            // Root opens every folder: the run is made by a second user, to whom the folder is shut.
            if (QProcess::execute(QStringLiteral("id"),
                                  {QStringLiteral("-u"), QStringLiteral("quenby-test")}) != 0 &&
                QProcess::execute(QStringLiteral("useradd"),
                                  {QStringLiteral("--system"), QStringLiteral("quenby-test")}) != 0)
                QSKIP("no second user can be made (useradd)");
            for (QString folder = root; folder.startsWith(FDir.path()); folder = QFileInfo(folder).path())
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                                  QStringLiteral("quenby-test"), QStringLiteral("--")} +
                      command;
        }
        QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0700) == 0);
        if (::geteuid() != 0)
            QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0) == 0);
        QProcess cli;
        cli.start(command.first(), command.mid(1));
        QVERIFY(cli.waitForFinished(120000));
        ::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0755);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(
            err.contains(QStringLiteral("cannot read the folder %1/closed: Permission denied").arg(root)),
            qPrintable(err));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/a.mp3")));
    }

    // Folders and files whose names are not valid UTF-8 are walked and converted, and -o into such
    // a folder rebuilds them there byte for byte.
    void folderNamesAreTheSystemsBytes()
    {
        const QByteArray root = QFile::encodeName(FDir.filePath(QStringLiteral("bytes")));
        QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("bytes/Music"))));
        QCOMPARE(::mkdir((root + "/Music/Caf\xe9").constData(), 0755), 0);
        QVERIFY(
            QFile::rename(flac(QStringLiteral("bytes/song.flac")), FDir.filePath(QStringLiteral("bytes/x"))));
        QCOMPARE(::rename((root + "/x").constData(), (root + "/Music/Caf\xe9/Song\xe9.flac").constData()), 0);
        // The shell hands the program the bytes as they are; QProcess would re-encode them.
        QProcess cli;
        const QString script = QStringLiteral("exec \"$0\" -r -o \"$1/out$(printf '\\351')\" \"$1/Music\"");
        cli.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), script, QStringLiteral(QUENBY_CLI), QFile::decodeName(root)});
        QVERIFY(cli.waitForFinished(120000));
        const QByteArray err = cli.readAllStandardError();
        QVERIFY2(cli.exitCode() == 0, err.constData());
        struct stat info
        {
        };
        QCOMPARE(::stat((root + "/out\xe9/Music/Caf\xe9/Song\xe9.mp3").constData(), &info), 0);
        // Named with the bytes shown as escapes.
        QVERIFY2(cli.readAllStandardOutput().contains("out\\xe9/Music/Caf\\xe9/Song\\xe9.mp3"),
                 err.constData());
        // Qt's own removal of the test's folder would not find these names.
        std::filesystem::remove_all(std::string(root.constData()));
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
