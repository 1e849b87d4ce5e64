// quenby.exe of the Windows package under Wine, on an X server of its own (xvfb-run), driven as a
// user drives it: pointer clicks and keys through the X server (xdotool), a message box's text read
// with its own Ctrl+C copy, which Wine hands on to the X clipboard, and the settings read back
// from Wine's registry. Screen grabs go to screens/ in the build folder.

#include "PackageLock.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "WinePrefix.h"
#include "XWindows.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString Program = QStringLiteral(QUENBY_WINDOWS_PACKAGE "/Quenby/quenby.exe");
const QString SettingsKey = QStringLiteral("HKCU\\Software\\Vellmore\\Quenby");

// The main window's inside (Wine draws no frame without a window manager) and places on it.
const QSize MainWindowSize(441, 352);
const QPoint ConvertButton(377, 329);
const QPoint AboutButton(388, 140);
// The first-run prompt's No button, from the prompt's right and bottom edges.
const QPoint PromptNoFromBottomRight(45, 21);
const QStringList PromptTitles = {QStringLiteral("Upgrade to Premium Edition"),
                                  QStringLiteral("Support Our Work")};

// Generous: Wine starts slowly on a machine busy with other builds.
constexpr int StartMs = 180000;

// The window's picture once it is painted (more than a few colours), saved as File.
QImage grabPainted(const QString& window, const QString& file, int timeoutMs = 10000)
{
    QImage image;
    QElapsedTimer clock;
    clock.start();
    do {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
        image = QImage(file);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 8; y += 3)
            for (int x = 0; x < image.width() && colours.size() < 8; x += 3)
                colours.insert(image.pixel(x, y));
        if (colours.size() >= 8)
            break;
        QTest::qWait(100);
    } while (clock.elapsed() < timeoutMs);
    return image;
}

// A message box's text as its Ctrl+C copies it on Windows: title, text and buttons between lines
// of dashes.
QString copiedText(const QString& box)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QString text;
    for (int attempt = 0; attempt < 3 && text.isEmpty(); ++attempt) {
        pressKeys(box, QStringLiteral("ctrl+c"));
        for (int i = 0; i < 50 && text.isEmpty(); ++i) {
            QTest::qWait(100);
            text = clipboard->text();
        }
    }
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// An MP3 of about the given length: a frame (after any ID3v2 tag) where it starts, and audio that
// decodes.
bool isWholeMp3(const QString& path, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    qsizetype start = 0;
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        const auto byte = [&](int i) { return static_cast<qsizetype>(static_cast<uchar>(bytes[i])); };
        start = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
    }
    const bool frameSync = bytes.size() > start + 1 && static_cast<uchar>(bytes[start]) == 0xFF &&
                           (static_cast<uchar>(bytes[start + 1]) & 0xE0) == 0xE0;
    const DecodedMp3 decoded = decodeMp3(path);
    return frameSync && bytes.size() > 10000 && decoded.ok && qAbs(decoded.seconds - seconds) < 0.1;
}

} // namespace

class TestWindowsWindow : public QObject
{
    Q_OBJECT

private:
    PackageLock FPackage{QStringLiteral(QUENBY_WINDOWS_PACKAGE)};
    TestFolder FDir;
    WinePrefix FWine{QStringLiteral(QUENBY_WINE_PREFIX), true};
    QString FScreens;
    std::vector<std::unique_ptr<QProcess>> FPrograms;

    QProcess* start(const QStringList& files)
    {
        QStringList arguments;
        for (const QString& file : files)
            arguments.append(WinePrefix::windowsPath(file));
        FPrograms.push_back(std::make_unique<QProcess>());
        FWine.start(*FPrograms.back(), Program, arguments);
        return FPrograms.back().get();
    }

    // The main window that is not one of Known, once it shows.
    static QString waitForMainWindow(const QStringList& known = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < StartMs) {
            for (const QString& window : findWindows(QStringLiteral("Quenby")))
                if (!known.contains(window))
                    return window;
            QTest::qWait(100);
        }
        return {};
    }

    // Closes a main window as its close box does, answering No when the program asks its first-run
    // question, and returns the program that ended then (null: none did).
    QProcess* closeMainWindow(const QString& window)
    {
        QList<QProcess*> running;
        for (const auto& program : FPrograms)
            if (program->state() != QProcess::NotRunning)
                running.append(program.get());
        pressKeys(window, QStringLiteral("alt+F4"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            for (QProcess* program : running)
                if (program->state() == QProcess::NotRunning || program->waitForFinished(0))
                    return program;
            for (const QString& title : PromptTitles)
                if (const QString prompt = findWindow(title); !prompt.isEmpty()) {
                    grabPainted(prompt, FScreens + QStringLiteral("/first-run-prompt.png"));
                    const QRect area = windowGeometry(prompt);
                    click(prompt, QPoint(area.width(), area.height()) - PromptNoFromBottomRight);
                    QTest::qWait(500);
                }
            QTest::qWait(100);
        }
        return nullptr;
    }

    // How a program ended, when not as it should: with exit code 0.
    static QString faultOf(QProcess* program)
    {
        if (program == nullptr)
            return QStringLiteral("the program did not end");
        if (program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0)
            return {};
        return QStringLiteral("exit status %1, code %2: %3")
            .arg(program->exitStatus())
            .arg(program->exitCode())
            .arg(QString::fromLocal8Bit(program->readAllStandardError() + program->readAllStandardOutput()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY2(QFileInfo::exists(Program), qPrintable(Program + QStringLiteral(" is missing")));
        QString problem;
        QVERIFY2(FWine.prepare(problem), qPrintable(problem));
        FScreens = QDir::current().absoluteFilePath(QStringLiteral("screens"));
        QVERIFY(QDir().mkpath(FScreens));
    }

    void cleanup()
    {
        // What a failed test left open is ended from outside.
        bool running = false;
        for (const auto& program : FPrograms)
            running = running || program->state() != QProcess::NotRunning;
        if (running)
            FWine.stopAll();
        for (const auto& program : FPrograms)
            program->waitForFinished(10000);
        FPrograms.clear();
    }

    void cleanupTestCase() { FWine.stopAll(); }

    void convertsNextToTheSourcesAndRemembersTheRun()
    {
        FWine.run(QStringLiteral("reg"), {QStringLiteral("delete"), SettingsKey, QStringLiteral("/f")});
        // Long enough that the progress window stays up to be seen.
        const QStringList sources = {FDir.filePath(QStringLiteral("plain.flac")),
                                     FDir.filePath(QStringLiteral("Ünïcödé Пісня 歌 🎵.flac"))};
        for (const QString& source : sources)
            QVERIFY(writeTestFlac(source, {.seconds = 60}));
        start(sources);
        const QString window = waitForMainWindow();
        QVERIFY(!window.isEmpty());
        QCOMPARE(windowGeometry(window).size(), MainWindowSize);
        grabPainted(window, FScreens + QStringLiteral("/main-window.png"));

        click(window, ConvertButton);
        const QString progress = waitForWindow(QStringLiteral("Converting"));
        QVERIFY(!progress.isEmpty());
        // It stays up only while the files convert.
        grabPainted(progress, FScreens + QStringLiteral("/progress-window.png"), 2000);
        const QString report = waitForWindow(QStringLiteral("Information"), 300000);
        QVERIFY(!report.isEmpty());
        grabPainted(report, FScreens + QStringLiteral("/conversion-completed.png"));
        const QString text = copiedText(report);
        QVERIFY2(text.contains(QStringLiteral("\nThe conversion completed successfully.\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Show Files")) && text.contains(QStringLiteral("Close")),
                 qPrintable(text));
        // Escape answers Close: no folder is opened.
        pressKeys(report, QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(QStringLiteral("Information")).isEmpty(), 10000);
        for (const QString& source : sources)
            QVERIFY2(isWholeMp3(source.chopped(5) + QStringLiteral(".mp3"), 60), qPrintable(source));

        const QString fault = faultOf(closeMainWindow(window));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QMap<QString, RegistryValue> settings = FWine.registryValues(SettingsKey);
        QCOMPARE(settings.value(QStringLiteral("SameFolder")).type, QStringLiteral("REG_SZ"));
        QCOMPARE(settings.value(QStringLiteral("SameFolder")).data, QStringLiteral("1"));
        QCOMPARE(settings.value(QStringLiteral("OutputFolder")).type, QStringLiteral("REG_SZ"));
        QVERIFY(!settings.value(QStringLiteral("OutputFolder")).data.isEmpty());
        QCOMPARE(settings.value(QStringLiteral("UseCount")).type, QStringLiteral("REG_DWORD"));
        QCOMPARE(settings.value(QStringLiteral("UseCount")).data, QStringLiteral("0x1"));
    }

    void aboutBoxShowsTheVersionBlock()
    {
        start({});
        const QString window = waitForMainWindow();
        QVERIFY(!window.isEmpty());
        grabPainted(window, FScreens + QStringLiteral("/main-window-empty.png"));
        click(window, AboutButton);
        const QString box = waitForWindow(QStringLiteral("Information"));
        QVERIFY(!box.isEmpty());
        grabPainted(box, FScreens + QStringLiteral("/about-box.png"));
        const QString text = copiedText(box);
        QVERIFY2(text.contains(
                     QStringLiteral("\nQuenby " QUENBY_PRODUCT_VERSION "\n" QUENBY_LEGAL_COPYRIGHT "\n")),
                 qPrintable(text));
        pressKeys(box, QStringLiteral("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(QStringLiteral("Information")).isEmpty(), 10000);
        const QString fault = faultOf(closeMainWindow(window));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Each program counts its own run from what it read at its start; the one that ends last has
    // the last word.
    void aSecondProgramRunsBesideTheFirst()
    {
        const auto setUseCount = [&](int count) {
            return FWine
                       .run(QStringLiteral("reg"),
                            {QStringLiteral("add"), SettingsKey, QStringLiteral("/v"),
                             QStringLiteral("UseCount"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                             QStringLiteral("/d"), QString::number(count), QStringLiteral("/f")})
                       .exitCode == 0;
        };
        QVERIFY(setUseCount(5));
        QProcess* first = start({});
        const QString firstWindow = waitForMainWindow();
        QVERIFY(!firstWindow.isEmpty());
        QVERIFY(setUseCount(10));
        QProcess* second = start({});
        const QString secondWindow = waitForMainWindow({firstWindow});
        QVERIFY(!secondWindow.isEmpty());
        QCOMPARE(findWindows(QStringLiteral("Quenby")).size(), 2);
        QVERIFY(first->state() == QProcess::Running && second->state() == QProcess::Running);

        QProcess* endedFirst = closeMainWindow(secondWindow);
        QString fault = faultOf(endedFirst);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QProcess* endedLast = closeMainWindow(firstWindow);
        fault = faultOf(endedLast);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(endedLast != endedFirst);
        QCOMPARE(FWine.registryValues(SettingsKey).value(QStringLiteral("UseCount")).data,
                 endedLast == first ? QStringLiteral("0x6") : QStringLiteral("0xb"));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestWindowsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowsWindow.moc"
