// The Windows package's installer in a Wine prefix made anew for the run: a silent install into a
// folder whose name has spaces, the installed program at work, and a silent uninstall that leaves
// nothing of the installer's behind.

#include "FileContents.h"
#include "PackageLock.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString Package = QStringLiteral(QUENBY_WINDOWS_PACKAGE);
const QString Installer = Package + QStringLiteral("/Quenby-" QUENBY_PRODUCT_VERSION "-setup.exe");
const QString InstallFolder = QStringLiteral("C:\\Apps With Spaces\\Quenby");

const QStringList UninstallKeys = {
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
    QStringLiteral("HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
};

// Whether bytes name text, in UTF-16 (as a shortcut stores its target) or in single bytes.
bool mentions(const QByteArray& bytes, const QString& text)
{
    QByteArray utf16;
    for (const QChar c : text) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    const QByteArray lower = bytes.toLower();
    return lower.contains(text.toLower().toLatin1()) || lower.contains(utf16.toLower());
}

} // namespace

class TestWindowsInstaller : public QObject
{
    Q_OBJECT

private:
    PackageLock FPackage{QStringLiteral(QUENBY_WINDOWS_PACKAGE)};
    TestFolder FDir;
    WinePrefix FWine{FDir.filePath(QStringLiteral("wine")), false};
    QSet<QString> FRegistryBefore;

    // Runs a command line exactly as written, as a batch file does: the installer takes /D= up to
    // the line's end, spaces and all, which Wine's quoting of single arguments would break.
    WineRun runCommandLine(const QString& line)
    {
        const QString batch = FDir.filePath(QStringLiteral("run.cmd"));
        if (!writeFile(batch, "@echo off\r\n" + line.toUtf8() + "\r\nexit /b %errorlevel%\r\n"))
            return {};
        return FWine.run(QStringLiteral("cmd"), {QStringLiteral("/c"), WinePrefix::windowsPath(batch)});
    }

    // The installed product's entry in the list of programs to uninstall, found by its name.
    QMap<QString, RegistryValue> uninstallEntry() const
    {
        for (const QString& key : UninstallKeys) {
            const auto tree = FWine.registryTree(key);
            for (auto it = tree.cbegin(); it != tree.cend(); ++it)
                if (it.value().value(QStringLiteral("DisplayName")).data.contains(QStringLiteral("Quenby")))
                    return it.value();
        }
        return {};
    }

    // The shortcuts to Quenby in the Start menus, the user's and everyone's, and their folders.
    QStringList startMenuShortcuts() const
    {
        QStringList shortcuts;
        QDirIterator it(FWine.folder() + QStringLiteral("/drive_c"),
                        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString shortcut = it.next();
            if (shortcut.contains(QStringLiteral("/Start Menu/")) &&
                shortcut.contains(QStringLiteral("quenby"), Qt::CaseInsensitive))
                shortcuts.append(shortcut);
        }
        return shortcuts;
    }

    // The lines of Wine's registry files that name the product or its maker, without the times at
    // which keys were written. Wine writes the files once every program of the prefix has ended.
    QSet<QString> registryMentions() const
    {
        if (!FWine.waitUntilIdle())
            return {QStringLiteral("(Wine did not end)")};
        static const QRegularExpression KeyTime(QStringLiteral("\\] \\d+$"));
        QSet<QString> lines;
        for (const QString& file : {QStringLiteral("/system.reg"), QStringLiteral("/user.reg")})
            for (QString line : QString::fromUtf8(readFile(FWine.folder() + file)).split(u'\n'))
                if (line.contains(QStringLiteral("quenby"), Qt::CaseInsensitive) ||
                    line.contains(QStringLiteral("vellmore"), Qt::CaseInsensitive))
                    lines.insert(line.replace(KeyTime, QStringLiteral("]")));
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY2(QFileInfo::exists(Installer), qPrintable(Installer + QStringLiteral(" is missing")));
        QString problem;
        QVERIFY2(FWine.prepare(problem), qPrintable(problem));
        FRegistryBefore = registryMentions();

        const WineRun install = runCommandLine(
            QStringLiteral("\"%1\" /S /D=%2").arg(WinePrefix::windowsPath(Installer), InstallFolder));
        QVERIFY2(install.finished && install.exitCode == 0, (install.out + install.err).constData());
        QVERIFY(FWine.waitUntilIdle());
    }

    void cleanupTestCase() { FWine.stopAll(); }

    void installsThePackagedProgram()
    {
        const QString installed = FWine.driveCPath(InstallFolder);
        const QString packaged = Package + QStringLiteral("/Quenby");
        const QStringList files = filesBelow(packaged);
        QVERIFY(files.contains(QStringLiteral("quenby.exe")) &&
                files.contains(QStringLiteral("quenby-cli.exe")));
        for (const QString& file : files)
            QVERIFY2(readFile(installed + u'/' + file) == readFile(packaged + u'/' + file), qPrintable(file));
        QVERIFY(QFileInfo::exists(installed + QStringLiteral("/uninstall.exe")));
    }

    void registersAShortcutAndAnUninstallEntry()
    {
        const QStringList shortcuts = startMenuShortcuts();
        QVERIFY2(!shortcuts.isEmpty(), "no shortcut to Quenby in a Start menu");
        bool toTheProgram = false;
        for (const QString& shortcut : shortcuts)
            toTheProgram =
                toTheProgram || mentions(readFile(shortcut), InstallFolder + QStringLiteral("\\quenby.exe"));
        QVERIFY2(toTheProgram, qPrintable(shortcuts.join(u'\n')));

        const QMap<QString, RegistryValue> entry = uninstallEntry();
        QVERIFY2(!entry.isEmpty(), "no uninstall entry names Quenby");
        QVERIFY2(entry.value(QStringLiteral("UninstallString"))
                     .data.contains(InstallFolder + QStringLiteral("\\uninstall.exe"), Qt::CaseInsensitive),
                 qPrintable(entry.value(QStringLiteral("UninstallString")).data));
        QVERIFY2(entry.value(QStringLiteral("DisplayVersion"))
                     .data.startsWith(QStringLiteral(QUENBY_PRODUCT_VERSION)),
                 qPrintable(entry.value(QStringLiteral("DisplayVersion")).data));
        QCOMPARE(entry.value(QStringLiteral("Publisher")).data, QStringLiteral("Vellmore"));
    }

    void installedProgramConverts()
    {
        const QString source = FDir.filePath(QStringLiteral("Ünïcödé.flac"));
        QVERIFY(writeTestFlac(source, {.seconds = 1.0}));
        const QString out = FDir.filePath(QStringLiteral("out"));
        const WineRun run =
            FWine.run(InstallFolder + QStringLiteral("\\quenby-cli.exe"),
                      {QStringLiteral("-o"), WinePrefix::windowsPath(out), WinePrefix::windowsPath(source)});
        QVERIFY2(run.finished && run.exitCode == 0, (run.out + run.err).constData());
        const DecodedMp3 mp3 = decodeMp3(out + QStringLiteral("/Ünïcödé.mp3"));
        QVERIFY(mp3.ok);
        QVERIFY2(qAbs(mp3.seconds - 1.0) < 0.05, qPrintable(QString::number(mp3.seconds)));
    }

    // The window's program answers --version without a window, and Wine hands its output on.
    void installedWindowProgramPrintsItsVersion()
    {
        const WineRun run =
            FWine.run(InstallFolder + QStringLiteral("\\quenby.exe"), {QStringLiteral("--version")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Quenby " QUENBY_PRODUCT_VERSION "\r\n"));
    }

    void uninstallLeavesNothingBehind()
    {
        // As the list of programs runs it: the uninstaller copies itself away and ends at once,
        // the copy does the work.
        const QString uninstall = uninstallEntry().value(QStringLiteral("UninstallString")).data;
        QVERIFY(!uninstall.isEmpty());
        const WineRun run = runCommandLine(uninstall + QStringLiteral(" /S"));
        QVERIFY2(run.finished && run.exitCode == 0, (run.out + run.err).constData());
        const QSet<QString> left = registryMentions() - FRegistryBefore;

        QVERIFY2(!QFileInfo::exists(FWine.driveCPath(InstallFolder)),
                 qPrintable(filesBelow(FWine.driveCPath(InstallFolder)).join(u'\n')));
        QVERIFY2(startMenuShortcuts().isEmpty(), qPrintable(startMenuShortcuts().join(u'\n')));
        QVERIFY(uninstallEntry().isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.cbegin(), left.cend()).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestWindowsInstaller)

#include "TestWindowsInstaller.moc"
