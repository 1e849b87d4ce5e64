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
    QString installed(const QString& relative) const { return FPrefix.filePath(relative); }
    // An environment without the build tree's hints, with private settings under Root.
    QProcessEnvironment cleanEnvironment(const QString& root) const;

    // First: TMPDIR names it for the test and the installed programs.
    TestFolder FTemporary;
    QTemporaryDir FPrefix;
    QTemporaryDir FElsewhere; // the current folder of the installed programs
};

void TestInstall::initTestCase()
{
    QVERIFY(FPrefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUENBY_CMAKE_COMMAND),
                  {u"--install"_s, QStringLiteral(QUENBY_BUILD_DIR), u"--prefix"_s, FPrefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void TestInstall::layout()
{
    for (const QString& program : {u"bin/quenby"_s, u"bin/quenby-cli"_s}) {
        QVERIFY2(QFileInfo(installed(program)).isExecutable(), qPrintable(program));
    }
    QVERIFY(QFileInfo::exists(installed(u"lib/quenby/libbassflac.so"_s)));
    QVERIFY(QFileInfo::exists(installed(u"lib/quenby/libbasspcm.so"_s)));
    QVERIFY(QFileInfo::exists(installed(u"share/icons/hicolor/scalable/apps/com.vellmore.Quenby.svg"_s)));
    const QImage bitmap(installed(u"share/icons/hicolor/48x48/apps/com.vellmore.Quenby.png"_s));
    QCOMPARE(bitmap.size(), QSize(48, 48));
    // Not an empty square: the drawing was rendered into it.
    int opaque = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            opaque += qAlpha(bitmap.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY(opaque > 48 * 48 / 4);
}

void TestInstall::desktopEntry()
{
    const QString path = installed(u"share/applications/com.vellmore.Quenby.desktop"_s);
    QVERIFY(QFileInfo::exists(path));
    // Read by hand: QSettings would take the list terminator ";" for a comment.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QCOMPARE(lines.first(), u"[Desktop Entry]"_s);
    const auto value = [&](const QString& key) {
        for (const QString& line : lines)
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        return QString();
    };
    QCOMPARE(value(u"Type"_s), u"Application"_s);
    QCOMPARE(value(u"Exec"_s), u"quenby %F"_s);
    // "Open With" lists the program for FLAC files.
    QCOMPARE(value(u"MimeType"_s), u"audio/flac;"_s);
    // The icon's name is the entry's id, as installed in the hicolor theme.
    QCOMPARE(value(u"Icon"_s), u"com.vellmore.Quenby"_s);

    QCOMPARE(QProcess::execute(u"desktop-file-validate"_s, {path}), 0);
}

void TestInstall::metainfoValidates()
{
    const QString path = installed(u"share/metainfo/com.vellmore.Quenby.metainfo.xml"_s);
    QVERIFY(QFileInfo::exists(path));
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, path});
    QVERIFY2(validate.waitForFinished(60000), "appstreamcli did not run (package appstream)");
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
}

void TestInstall::programCarriesVersionBlock()
{
    const QString program = installed(u"bin/quenby"_s);
    const std::uint32_t size = VersionInfo::getSize(program);
    QVERIFY(size > 0);
    std::vector<char> block(size);
    QVERIFY(VersionInfo::read(program, size, block.data()));
    const void* value = nullptr;
    std::uint32_t length = 0;
    QVERIFY(
        VersionInfo::query(block.data(), u"\\StringFileInfo\\040904E4\\ProductVersion"_s, &value, &length));
    QCOMPARE(QString::fromUtf16(static_cast<const char16_t*>(value)), QStringLiteral(QUENBY_PRODUCT_VERSION));
}

QProcessEnvironment TestInstall::cleanEnvironment(const QString& root) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"QUENBY_FLAC_PLUGIN"_s);
    environment.remove(u"LD_LIBRARY_PATH"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
    return environment;
}

void TestInstall::programStartsFromAnotherFolder()
{
    const QString plugin = QFileInfo(installed(u"lib/quenby/libbassflac.so"_s)).canonicalFilePath();
    QVERIFY(!plugin.isEmpty());
    const QString flac = FElsewhere.filePath(u"tone.flac"_s);
    QVERIFY(writeTestFlac(flac));

    QProcess program;
    program.setProcessEnvironment(cleanEnvironment(FElsewhere.path()));
    program.setWorkingDirectory(FElsewhere.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(installed(u"bin/quenby"_s), {flac});
    QVERIFY(program.waitForStarted());

    // The window's creation loads the plug-in by its full path; the process's memory map shows
    // which file that was. A failure to start or a crash ends the wait early.
    const QString maps = u"/proc/%1/maps"_s.arg(program.processId());
    bool loaded = false;
    for (int attempt = 0; attempt < 600 && !loaded && program.state() == QProcess::Running; ++attempt) {
        QFile file(maps);
        if (file.open(QIODevice::ReadOnly))
            loaded = file.readAll().contains(QFile::encodeName(plugin));
        if (!loaded)
            QTest::qWait(50);
    }
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(stillRunning, "the installed program ended on its own");
    QVERIFY2(loaded, qPrintable(u"the installed program did not load "_s + plugin));
}

void TestInstall::cliConvertsFromPrefix()
{
    const QString flac = FElsewhere.filePath(u"song.flac"_s);
    TestFlacOptions options;
    options.seconds = 2.0;
    QVERIFY(writeTestFlac(flac, options));
    const QString output = FElsewhere.filePath(u"mp3"_s);

    QProcess cli;
    cli.setProcessEnvironment(cleanEnvironment(FElsewhere.path()));
    cli.setWorkingDirectory(FElsewhere.path());
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(installed(u"bin/quenby-cli"_s), {u"--output-dir"_s, output, u"song.flac"_s});
    QVERIFY(cli.waitForFinished(120000));
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, cli.readAll().constData());

    const DecodedMp3 mp3 = decodeMp3(output + u"/song.mp3"_s);
    QVERIFY(mp3.ok);
    QCOMPARE(mp3.channels, 2);
    QCOMPARE(mp3.sampleRate, 44100);
    QVERIFY(qAbs(mp3.seconds - 2.0) < 0.1);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
