// The real program under an X server (xvfb-run), on a private session bus, driven as a user drives
// it: real pointer clicks and key presses through the X server (xdotool), message texts read with
// the message box's own Ctrl+C copy, the list read from the window's pixels.

#include "LauncherEntryWatcher.h"
#include "PrivateSessionBus.h"
#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "XWindows.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace {

// Places on the main window, in pixels from its top left: the Convert button, and the list's
// image column (below its header).
const QPoint ConvertButton(377, 329);
const QRect ListImageColumn(10, 28, 20, 215);
const QPoint AboutButton(388, 140);
// The Cancel button on the progress window.
const QPoint CancelButton(336, 111);

QImage grab(const QString& window, const QString& saveAs = {})
{
    // TMPDIR names the test's own folder (TestFolder).
    const QString file =
        saveAs.isEmpty()
            ? QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("quenby-e2e-grab.png"))
            : saveAs;
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
    return QImage(file);
}

// The message box's text, selected with a triple click as a user would select it to copy it, and
// read back from the X primary selection.
QString selectedMessage(const QString& window)
{
    const int width = windowGeometry(window).width();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width * 3 / 4),
             QStringLiteral("18"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QString text;
    for (int i = 0; i < 20 && text.isEmpty(); ++i) {
        QTest::qWait(100);
        text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    }
    return text;
}

struct ListedImage
{
    bool red = false; // the error image is a red cross; the file image has no red
};

// The images down the list's first column, one per listed item.
QList<ListedImage> listedImages(const QImage& mainWindow)
{
    QList<ListedImage> images;
    bool inImage = false;
    bool pastHeader = false;
    for (int y = ListImageColumn.top(); y <= ListImageColumn.bottom(); ++y) {
        bool white = true;
        bool red = false;
        for (int x = ListImageColumn.left(); x <= ListImageColumn.right(); ++x) {
            const QColor c = mainWindow.pixelColor(x, y);
            white = white && c.red() > 252 && c.green() > 252 && c.blue() > 252;
            red = red || (c.red() > 180 && c.green() < 90 && c.blue() < 90);
        }
        if (!pastHeader) {
            pastHeader = white;
            continue;
        }
        if (!white && !inImage)
            images.append(ListedImage{});
        if (!white)
            images.last().red = images.last().red || red;
        inImage = !white;
    }
    return images;
}

bool damage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    for (qsizetype i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i)
        bytes[i] = static_cast<char>((i * 7919) & 0xff);
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

double progressOf(const LauncherEntryWatcher::Update& update)
{
    return update.properties.value(QStringLiteral("progress")).toDouble();
}

bool visibleIn(const LauncherEntryWatcher::Update& update)
{
    return update.properties.value(QStringLiteral("progress-visible")).toBool();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    TestFolder FHome;
    QProcess FProgram;
    QString FScreenshots;

    // Starts the program with Files on its command line and returns its main window.
    QString start(const QStringList& files, const QString& scaleFactor = {},
                  const QString& encoderFolder = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!encoderFolder.isEmpty())
            environment.insert(QStringLiteral("PATH"),
                               encoderFolder + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!scaleFactor.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        FProgram.setProcessEnvironment(environment);
        FProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProgram.start(QStringLiteral(QUENBY_PROGRAM), files);
        if (!FProgram.waitForStarted())
            return {};
        return waitForWindow(QStringLiteral("Quenby"));
    }

    QString file(const QString& name) const { return FHome.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FHome.isValid());
        FScreenshots = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
        QDir().mkpath(FScreenshots);
    }

    void cleanup()
    {
        // The program is ended from outside, as a session ending would: no close prompt.
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.terminate();
            FProgram.waitForFinished(5000);
        }
    }

    void oneDamagedFileIsLeftAndReported()
    {
        TestFlacOptions options;
        options.seconds = 1.0;
        QVERIFY(writeTestFlac(file(QStringLiteral("a.flac")), options));
        options.seconds = 2.0;
        QVERIFY(writeTestFlac(file(QStringLiteral("b.flac")), options));
        QVERIFY(damage(file(QStringLiteral("b.flac"))));
        options.seconds = 0.5;
        QVERIFY(writeTestFlac(file(QStringLiteral("c.flac")), options));

        LauncherEntryWatcher launcher;
        QVERIFY(launcher.isWatching());
        const QString window = start(
            {file(QStringLiteral("a.flac")), file(QStringLiteral("b.flac")), file(QStringLiteral("c.flac"))});
        QVERIFY(!window.isEmpty());
        QCOMPARE(listedImages(grab(window)).size(), 3);

        click(window, ConvertButton);
        const QString warning = waitForWindow(QStringLiteral("Warning"));
        QVERIFY(!warning.isEmpty());
        // The warning's text alone, with one OK button: the list shows the file left.
        grab(QStringLiteral("root"), FScreenshots + QStringLiteral("/end-of-batch-warning.png"));
        QCOMPARE(selectedMessage(warning), QStringLiteral("Some files were not converted."));
        pressKeys(warning, QStringLiteral("Return"));
        QTRY_VERIFY(findWindow(QStringLiteral("Warning")).isEmpty());

        const QList<ListedImage> listed =
            listedImages(grab(window, FScreenshots + QStringLiteral("/after-batch.png")));
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().red);

        const DecodedMp3 a = decodeMp3(file(QStringLiteral("a.mp3")));
        const DecodedMp3 c = decodeMp3(file(QStringLiteral("c.mp3")));
        QVERIFY(a.ok && c.ok);
        QVERIFY2(qAbs(a.seconds - 1.0) <= 0.03, qPrintable(QString::number(a.seconds)));
        QVERIFY2(qAbs(c.seconds - 0.5) <= 0.03, qPrintable(QString::number(c.seconds)));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("b.mp3"))));

        const QList<LauncherEntryWatcher::Update> updates = launcher.updates();
        QVERIFY(updates.size() > 2);
        for (qsizetype i = 0; i + 1 < updates.size(); ++i) {
            QVERIFY(visibleIn(updates.at(i)));
            QVERIFY(i == 0 || progressOf(updates.at(i)) >= progressOf(updates.at(i - 1)));
        }
        QVERIFY(progressOf(updates.at(updates.size() - 2)) > 0.9);
        QVERIFY(!visibleIn(updates.last()));
    }

    void cancelInTheMiddleOfALongFile()
    {
        TestFlacOptions options;
        options.seconds = 10.0;
        QVERIFY(writeTestFlac(file(QStringLiteral("long.flac")), options));
        options.seconds = 0.5;
        QVERIFY(writeTestFlac(file(QStringLiteral("short.flac")), options));
        // An encoder that takes its input slowly keeps the long file going until it is cancelled.
        const QString slow = file(QStringLiteral("slow-encoder"));
        const QByteArray searchPath = qgetenv("PATH");
        QVERIFY(installStandInEncoder(
            slow, "while :; do dd bs=16384 count=1 of=/dev/null 2>/dev/null; sleep 0.2; done\n", searchPath));
        qputenv("PATH", searchPath);

        LauncherEntryWatcher launcher;
        const QString window =
            start({file(QStringLiteral("long.flac")), file(QStringLiteral("short.flac"))}, {}, slow);
        QVERIFY(!window.isEmpty());
        click(window, ConvertButton);
        const QString progress = waitForWindow(QStringLiteral("Converting"));
        QVERIFY(!progress.isEmpty());
        // Well into the long file before cancelling.
        QTRY_VERIFY_WITH_TIMEOUT(
            !launcher.updates().isEmpty() && progressOf(launcher.updates().last()) >= 0.05, 60000);
        grab(progress, FScreenshots + QStringLiteral("/progress-window.png"));
        click(progress, CancelButton);

        QTRY_VERIFY_WITH_TIMEOUT(findWindow(QStringLiteral("Converting")).isEmpty(), 10000);
        // Both files stay listed, the cancelled one marked as failed, the one not reached as it was.
        QList<ListedImage> listed;
        QTRY_VERIFY_WITH_TIMEOUT((listed = listedImages(grab(window))).size() == 2, 10000);
        QVERIFY(listed.at(0).red);
        QVERIFY(!listed.at(1).red);
        QVERIFY(findWindow(QStringLiteral("Warning")).isEmpty());
        QVERIFY(findWindow(QStringLiteral("Information")).isEmpty());
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("long.mp3"))));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("short.mp3"))));
        QTRY_VERIFY(!visibleIn(launcher.updates().last()));
    }

    void helpAndVersionPrintWithoutAWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("Usage: quenby [OPTION]...");
        QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("Quenby 1.4\n");
    }
    void helpAndVersionPrintWithoutAWindow()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: a window could not even be tried.
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUENBY_PROGRAM), {option});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(program.readAllStandardOutput()).startsWith(printed));
    }

    // On its first run the program asks its first-run question when its window is closed; a
    // signal from outside (a logout, kill) closes it without asking, also over an open dialog,
    // and the settings are written.
    void signalsCloseTheWindowTheNormalWay_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM over the About box") << int(SIGTERM) << true;
    }
    void signalsCloseTheWindowTheNormalWay()
    {
        QFETCH(int, signal);
        QFETCH(bool, dialogOpen);
        const QString settings = FHome.filePath(QStringLiteral("config/Vellmore/Quenby.conf"));
        QFile::remove(settings);
        const QString window = start({});
        QVERIFY(!window.isEmpty());
        if (dialogOpen) {
            click(window, AboutButton);
            QVERIFY(!waitForWindow(QStringLiteral("Information")).isEmpty());
        }
        QVERIFY(!QFileInfo::exists(settings));

        ::kill(static_cast<pid_t>(FProgram.processId()), signal);
        QVERIFY(FProgram.waitForFinished(10000));
        QCOMPARE(FProgram.exitStatus(), QProcess::NormalExit);
        QCOMPARE(FProgram.exitCode(), 0);
        const QSettings stored(settings, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("UseCount")).toInt(), 1);
    }

    // At twice the scale on this 1024 by 768 screen the window is nearly as tall as the screen;
    // it stays inside it.
    void staysOnTheScreenAtTwiceTheScale()
    {
        const QString window = start({}, QStringLiteral("2"));
        QVERIFY(!window.isEmpty());
        const QString geometry =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        const auto value = [&](const char* name) {
            return geometry.section(QLatin1StringView(name) + u'=', 1).section(u'\n', 0, 0).toInt();
        };
        QVERIFY2(value("X") >= 0 && value("Y") >= 0, qPrintable(geometry));
        QVERIFY2(value("X") + value("WIDTH") <= 1024 && value("Y") + value("HEIGHT") <= 768,
                 qPrintable(geometry));
        grab(QStringLiteral("root"), FScreenshots + QStringLiteral("/main-window-2x.png"));
    }

    void completionReport()
    {
        TestFlacOptions options;
        options.seconds = 0.5;
        QVERIFY(writeTestFlac(file(QStringLiteral("report.flac")), options));
        const QString window = start({file(QStringLiteral("report.flac"))});
        QVERIFY(!window.isEmpty());
        click(window, ConvertButton);
        const QString report = waitForWindow(QStringLiteral("Information"));
        QVERIFY(!report.isEmpty());
        QTest::qWait(300);
        grab(QStringLiteral("root"), FScreenshots + QStringLiteral("/completion-dialog.png"));
        QCOMPARE(selectedMessage(report), QStringLiteral("The conversion completed successfully."));
        pressKeys(report, QStringLiteral("Escape"));
        QTRY_VERIFY(findWindow(QStringLiteral("Information")).isEmpty());
        QVERIFY(QFileInfo(file(QStringLiteral("report.mp3"))).size() > 0);
    }
};

int main(int argc, char** argv)
{
    const PrivateSessionBus bus;
    QGuiApplication app(argc, argv);
    if (!bus.isRunning())
        qFatal("No private session bus: is dbus-daemon installed?");
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestEndToEnd.moc"
