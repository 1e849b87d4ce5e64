// Installs the project into a temporary prefix, as `cmake --install` does for a user, and uses
// the installed programs from another folder: the desktop program must start and load its FLAC
// plug-in from the installed library folder, and quenby-cli must convert a file.

#include "TestAudio.h"
#include "TestFolder.h"
#include "VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layout();
    void desktopEntry();
    void metainfoValidates();
    void programCarriesVersionBlock();
    void programStartsFromAnotherFolder();
    void cliConvertsFromPrefix();

private:
    QString Installed(const QString& Relative) const { return FPrefix.filePath(Relative); }
    // An environment without the build tree's hints, with private settings under Root.
    QProcessEnvironment CleanEnvironment(const QString& Root) const;

    // First: TMPDIR names it for the test and the installed programs.
    TestFolder FTemporary;
    QTemporaryDir FPrefix;
    QTemporaryDir FElsewhere; // the current folder of the installed programs
};

void TestInstall::initTestCase()
{
    QVERIFY(FPrefix.isValid());
    QProcess Install;
    Install.setProcessChannelMode(QProcess::MergedChannels);
    Install.start(QStringLiteral(QUENBY_CMAKE_COMMAND),
                  {u"--install"_s, QStringLiteral(QUENBY_BUILD_DIR), u"--prefix"_s, FPrefix.path()});
    QVERIFY(Install.waitForFinished(120000));
    QVERIFY2(Install.exitStatus() == QProcess::NormalExit && Install.exitCode() == 0,
             Install.readAll().constData());
}

void TestInstall::layout()
{
    for (const QString& Program : {u"bin/quenby"_s, u"bin/quenby-cli"_s}) {
        QVERIFY2(QFileInfo(Installed(Program)).isExecutable(), qPrintable(Program));
    }
    QVERIFY(QFileInfo::exists(Installed(u"lib/quenby/libbassflac.so"_s)));
    QVERIFY(QFileInfo::exists(Installed(u"share/icons/hicolor/scalable/apps/com.vellmore.Quenby.svg"_s)));
    const QImage Bitmap(Installed(u"share/icons/hicolor/48x48/apps/com.vellmore.Quenby.png"_s));
    QCOMPARE(Bitmap.size(), QSize(48, 48));
    // Not an empty square: the drawing was rendered into it.
    int Opaque = 0;
    for (int Y = 0; Y < 48; ++Y)
        for (int X = 0; X < 48; ++X)
            Opaque += qAlpha(Bitmap.pixel(X, Y)) > 0 ? 1 : 0;
    QVERIFY(Opaque > 48 * 48 / 4);
}

void TestInstall::desktopEntry()
{
    const QString Path = Installed(u"share/applications/com.vellmore.Quenby.desktop"_s);
    QVERIFY(QFileInfo::exists(Path));
    // Read by hand: QSettings would take the list terminator ";" for a comment.
    QFile File(Path);
    QVERIFY(File.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList Lines = QString::fromUtf8(File.readAll()).split(u'\n');
    QCOMPARE(Lines.first(), u"[Desktop Entry]"_s);
    const auto Value = [&](const QString& Key) {
        for (const QString& Line : Lines)
            if (Line.startsWith(Key + u'='))
                return Line.mid(Key.size() + 1);
        return QString();
    };
    QCOMPARE(Value(u"Type"_s), u"Application"_s);
    QCOMPARE(Value(u"Exec"_s), u"quenby %F"_s);
    // "Open With" lists the program for FLAC files.
    QCOMPARE(Value(u"MimeType"_s), u"audio/flac;"_s);
    // The icon's name is the entry's id, as installed in the hicolor theme.
    QCOMPARE(Value(u"Icon"_s), u"com.vellmore.Quenby"_s);

    QCOMPARE(QProcess::execute(u"desktop-file-validate"_s, {Path}), 0);
}

void TestInstall::metainfoValidates()
{
    const QString Path = Installed(u"share/metainfo/com.vellmore.Quenby.metainfo.xml"_s);
    QVERIFY(QFileInfo::exists(Path));
    QProcess Validate;
    Validate.setProcessChannelMode(QProcess::MergedChannels);
    Validate.start(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, Path});
    QVERIFY2(Validate.waitForFinished(60000), "appstreamcli did not run (package appstream)");
    QVERIFY2(Validate.exitCode() == 0, Validate.readAll().constData());
}

void TestInstall::programCarriesVersionBlock()
{
    const QString Program = Installed(u"bin/quenby"_s);
    const std::uint32_t Size = VersionInfo::GetSize(Program);
    QVERIFY(Size > 0);
    std::vector<char> Block(Size);
    QVERIFY(VersionInfo::Read(Program, Size, Block.data()));
    const void* Value = nullptr;
    std::uint32_t Length = 0;
    QVERIFY(
        VersionInfo::Query(Block.data(), u"\\StringFileInfo\\040904E4\\ProductVersion"_s, &Value, &Length));
    QCOMPARE(QString::fromUtf16(static_cast<const char16_t*>(Value)), QStringLiteral(QUENBY_PRODUCT_VERSION));
}

QProcessEnvironment TestInstall::CleanEnvironment(const QString& Root) const
{
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(u"QUENBY_FLAC_PLUGIN"_s);
    Environment.remove(u"LD_LIBRARY_PATH"_s);
    Environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    Environment.insert(u"XDG_CONFIG_HOME"_s, Root + u"/config"_s);
    return Environment;
}

void TestInstall::programStartsFromAnotherFolder()
{
    const QString Plugin = QFileInfo(Installed(u"lib/quenby/libbassflac.so"_s)).canonicalFilePath();
    QVERIFY(!Plugin.isEmpty());
    const QString Flac = FElsewhere.filePath(u"tone.flac"_s);
    QVERIFY(writeTestFlac(Flac));

    QProcess Program;
    Program.setProcessEnvironment(CleanEnvironment(FElsewhere.path()));
    Program.setWorkingDirectory(FElsewhere.path());
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(Installed(u"bin/quenby"_s), {Flac});
    QVERIFY(Program.waitForStarted());

    // The window's creation loads the plug-in by its full path; the process's memory map shows
    // which file that was. A failure to start or a crash ends the wait early.
    const QString Maps = u"/proc/%1/maps"_s.arg(Program.processId());
    bool Loaded = false;
    for (int Attempt = 0; Attempt < 600 && !Loaded && Program.state() == QProcess::Running; ++Attempt) {
        QFile File(Maps);
        if (File.open(QIODevice::ReadOnly))
            Loaded = File.readAll().contains(QFile::encodeName(Plugin));
        if (!Loaded)
            QTest::qWait(50);
    }
    const bool StillRunning = Program.state() == QProcess::Running;
    Program.kill();
    Program.waitForFinished();
    QVERIFY2(StillRunning, "the installed program ended on its own");
    QVERIFY2(Loaded, qPrintable(u"the installed program did not load "_s + Plugin));
}

void TestInstall::cliConvertsFromPrefix()
{
    const QString Flac = FElsewhere.filePath(u"song.flac"_s);
    TestFlacOptions Options;
    Options.seconds = 2.0;
    QVERIFY(writeTestFlac(Flac, Options));
    const QString Output = FElsewhere.filePath(u"mp3"_s);

    QProcess Cli;
    Cli.setProcessEnvironment(CleanEnvironment(FElsewhere.path()));
    Cli.setWorkingDirectory(FElsewhere.path());
    Cli.setProcessChannelMode(QProcess::MergedChannels);
    Cli.start(Installed(u"bin/quenby-cli"_s), {u"--output-dir"_s, Output, u"song.flac"_s});
    QVERIFY(Cli.waitForFinished(120000));
    QVERIFY2(Cli.exitStatus() == QProcess::NormalExit && Cli.exitCode() == 0, Cli.readAll().constData());

    const DecodedMp3 Mp3 = decodeMp3(Output + u"/song.mp3"_s);
    QVERIFY(Mp3.ok);
    QCOMPARE(Mp3.channels, 2);
    QCOMPARE(Mp3.sampleRate, 44100);
    QVERIFY(qAbs(Mp3.seconds - 2.0) < 0.1);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
