#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "encoding/EncoderAddOn/AiffStream.h"
#include "encoding/EncoderAddOn/ProgramEncoderStart.h"
#include "encoding/EncoderAddOn/ProgramLookup.h"
#include "encoding/EncoderAddOn/bassenc.h"
#include "encoding/Sonvale.LAME/Sonvale.LAME.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(TestFlacOptions)

namespace {

constexpr DWORD EncodeFlags = BASS_UNICODE | BASS_ENCODE_AUTOFREE | BASS_ENCODE_AIFF;
constexpr DWORD BlockSize = 20000;

struct ExitLog
{
    int calls = 0;
    HENCODE handle = 0;
    BASS_ENCODE_EXIT exit{};
};

void recordExit(HENCODE handle, const BASS_ENCODE_EXIT* exit, void* user)
{
    auto* log = static_cast<ExitLog*>(user);
    ++log->calls;
    log->handle = handle;
    log->exit = *exit;
}

// One encoder run over a whole stream, pulled the way the conversion job pulls it.
struct Run
{
    HENCODE encoder = 0;
    int startError = 0;
    bool stoppedWhileFeeding = false; // BASS_Encode_IsActive said STOPPED before the stream ended
    bool handlesAgreed = true;        // the stream handle and the encoder handle gave the same answer
    ExitLog exit;
};

Run encode(const QString& source, const QString& commandLine, DWORD blockSize = BlockSize)
{
    Run run;
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, source.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    if (stream == 0)
        return run;
    run.encoder = BASS_Encode_Start(stream, commandLine.utf16(), EncodeFlags, nullptr, nullptr);
    run.startError = BASS_ErrorGetCode();
    if (run.encoder != 0) {
        BASS_Encode_SetExitNotify(run.encoder, recordExit, &run.exit);
        std::vector<char> block(blockSize);
        while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
            BASS_ChannelGetData(stream, block.data(), blockSize);
            const DWORD byStream = BASS_Encode_IsActive(stream);
            run.handlesAgreed = run.handlesAgreed && byStream == BASS_Encode_IsActive(run.encoder);
            if (byStream == BASS_ACTIVE_STOPPED) {
                run.stoppedWhileFeeding = true;
                break;
            }
        }
    }
    BASS_StreamFree(stream);
    return run;
}

QString exitText(const BASS_ENCODE_EXIT& exit)
{
    return QStringLiteral("clean %1, code %2, last line \"%3\"")
        .arg(exit.cleanExit)
        .arg(exit.exitCode)
        .arg(QString::fromUtf8(exit.lastErrorLine));
}

} // namespace

class TestEncoderAddOn : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    QByteArray FPath;
    QString FStereo; // 2 s, 44.1 kHz stereo

    QString path(const QString& name) const { return FDir.filePath(name); }

    void useStandIn(const QByteArray& script)
    {
        QVERIFY(installStandInEncoder(path(QStringLiteral("standin")), script, FPath));
    }

    QString lameLine(const QString& destination, const TAudioTags* tags = nullptr)
    {
        return BuildLameCommandLine(destination, bmVBR, 5, false, tags);
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup() { qputenv("PATH", FPath); }
    void cleanupTestCase() { BASS_Free(); }

    void encodesWithTheRealEncoder_data();
    void encodesWithTheRealEncoder();
    void encoderFaults_data();
    void encoderFaults();
    void encoderGetsExactArgumentsInputAndIsolation();
    void argumentVectorReachesTheProgramAsItIs();
    void startRefuses_data();
    void startRefuses();
    void oneEncoderPerStreamAndGoneWithIt();
    void stopEndsAnEncoderThatStoppedReading();
    void aiffHeader();
    void streamLongerThanStated();
    void programLookup();
};

void TestEncoderAddOn::initTestCase()
{
    QVERIFY(FDir.isValid());
    FPath = qgetenv("PATH");
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
    const QString plugin = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
    QVERIFY2(BASS_PluginLoad(plugin.utf16(), BASS_UNICODE) != 0, qPrintable(plugin));
    FStereo = path(QStringLiteral("stereo.flac"));
    TestFlacOptions options;
    options.seconds = 2.0;
    QVERIFY(writeTestFlac(FStereo, options));
}

void TestEncoderAddOn::encodesWithTheRealEncoder_data()
{
    QTest::addColumn<TestFlacOptions>("options");
    TestFlacOptions options;
    options.seconds = 2.0;
    QTest::newRow("stereo 2 s") << options;
    options.channels = 1;
    options.sampleRate = 48000;
    QTest::newRow("mono 48 kHz 2 s") << options;
    options = {};
    options.seconds = 2.0;
    options.storeTotalSamples = false;
    QTest::newRow("stereo 2 s without total sample count") << options;
    options = {};
    options.seconds = 0.05;
    QTest::newRow("stereo 0.05 s") << options;
    options.channels = 1;
    options.storeTotalSamples = false;
    QTest::newRow("mono 0.05 s without total sample count") << options;
}

void TestEncoderAddOn::encodesWithTheRealEncoder()
{
    QFETCH(TestFlacOptions, options);
    const QString source = path(QStringLiteral("source.flac"));
    QVERIFY(writeTestFlac(source, options));
    const QString destination = path(QStringLiteral("out put.mp3"));
    QFile::remove(destination);

    const Run run = encode(source, lameLine(destination));
    QVERIFY(run.encoder != 0);
    QVERIFY(!run.stoppedWhileFeeding);
    QVERIFY(run.handlesAgreed);
    QCOMPARE(run.exit.calls, 1);
    QCOMPARE(run.exit.handle, run.encoder);
    QVERIFY2(run.exit.exit.cleanExit && run.exit.exit.exitCode == 0, qPrintable(exitText(run.exit.exit)));

    const DecodedMp3 mp3 = decodeMp3(destination);
    QVERIFY(mp3.ok);
    QCOMPARE(mp3.channels, int(options.channels));
    QVERIFY2(std::abs(mp3.seconds - options.seconds) < 0.030, qPrintable(QString::number(mp3.seconds)));
}

void TestEncoderAddOn::encoderFaults_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("stopsWhileFeeding");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("exits at once") << QByteArray("echo 'lame: cannot open output' >&2\nexit 1\n") << true << 1
                                   << QStringLiteral("lame: cannot open output");
    QTest::newRow("reads everything, then fails")
        << QByteArray("cat >/dev/null\nprintf 'Frame 1\\rFrame 2\\r' >&2\necho 'lame: disk full' >&2\n"
                      "echo '   ' >&2\nexit 3\n")
        << false << 3 << QStringLiteral("lame: disk full");
    QTest::newRow("crashes midway") << QByteArray("head -c 100000 >/dev/null\nkill -SEGV $$\n") << true << -1
                                    << QString();
    QTest::newRow("killed midway") << QByteArray("head -c 100000 >/dev/null\nkill -KILL $$\n") << true << -1
                                   << QString();
    QTest::newRow("stops reading, exits 0")
        << QByteArray("head -c 100000 >/dev/null\nexit 0\n") << true << 0 << QString();
    // Both of these are killed after the grace period; the helper `sleep` holds the error output
    // open, so the release must not wait for the end of that either.
    QTest::newRow("closes its input, keeps running")
        << QByteArray("head -c 100000 >/dev/null\nexec 0<&-\necho 'stuck' >&2\nsleep 60\n") << true << -1
        << QStringLiteral("stuck");
    QTest::newRow("never exits after its input ends")
        << QByteArray("cat >/dev/null\nsleep 60\n") << false << -1 << QString();
}

void TestEncoderAddOn::encoderFaults()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, stopsWhileFeeding);
    QFETCH(int, exitCode);
    QFETCH(QString, lastLine);
    useStandIn(script);

    // Longer than the encoder's input pipe holds: a write must find out that the encoder is gone.
    const QString source = path(QStringLiteral("long.flac"));
    if (!QFileInfo::exists(source))
        QVERIFY(writeTestFlac(source, {.seconds = 10.0}));
    const Run run = encode(source, lameLine(path(QStringLiteral("fault.mp3"))));
    QVERIFY(run.encoder != 0);
    QCOMPARE(run.stoppedWhileFeeding, stopsWhileFeeding);
    QCOMPARE(run.exit.calls, 1);
    QVERIFY2(!run.exit.exit.cleanExit, qPrintable(exitText(run.exit.exit)));
    QCOMPARE(run.exit.exit.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(run.exit.exit.lastErrorLine), lastLine);
}

// A stand-in records its arguments, its input and its surroundings: the destination and a tag
// full of characters that the command line must protect arrive as exact single arguments; the
// input is the AIFF header followed by the decoded samples in big-endian order, whatever the
// block size; the encoder runs in a process group of its own (Ctrl-C in a terminal reaches only
// us) and inherits no descriptor of ours (another encoder's pipe would never see its end).
// Started by its arguments, the program gets each one as it is: nothing quotes them into a line or
// splits them again, so no text means anything to a parser of command lines.
void TestEncoderAddOn::argumentVectorReachesTheProgramAsItIs()
{
    const QString arguments = path(QStringLiteral("vector"));
    qputenv("QUENBY_TEST_ARGUMENTS", QFile::encodeName(arguments));
    useStandIn("printf '%s\\0' \"$@\" >\"$QUENBY_TEST_ARGUMENTS\"\ncat >/dev/null\n");
    const QStringList given{
        QStringLiteral("say \"hi\""), QStringLiteral("ends\\"), QString(),
        QStringLiteral("\"\""),       QStringLiteral("a\\\"b"), QStringLiteral(" two  blanks\t"),
        QStringLiteral("Grüße 日本")};
    std::vector<std::string> vector{"lame"};
    for (const QString& argument : given)
        vector.push_back(argument.toStdString());

    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, FStereo.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    QVERIFY(stream != 0);
    const HENCODE encoder = startProgramEncoder(stream, vector, -1);
    QVERIFY(encoder != 0);
    ExitLog exit;
    BASS_Encode_SetExitNotify(encoder, recordExit, &exit);
    std::vector<char> block(BlockSize);
    while (BASS_ChannelGetData(stream, block.data(), BlockSize) != DWORD(-1)) {
    }
    QVERIFY(BASS_StreamFree(stream));
    QVERIFY2(exit.exit.cleanExit, qPrintable(exitText(exit.exit)));

    QFile argumentFile(arguments);
    QVERIFY(argumentFile.open(QIODevice::ReadOnly));
    QStringList received = QString::fromUtf8(argumentFile.readAll()).split(QChar(0));
    QCOMPARE(received.takeLast(), QString());
    QCOMPARE(received, given);
}

void TestEncoderAddOn::encoderGetsExactArgumentsInputAndIsolation()
{
    const QString arguments = path(QStringLiteral("arguments"));
    const QString input = path(QStringLiteral("input"));
    const QString process = path(QStringLiteral("process"));
    qputenv("QUENBY_TEST_ARGUMENTS", QFile::encodeName(arguments));
    qputenv("QUENBY_TEST_INPUT", QFile::encodeName(input));
    qputenv("QUENBY_TEST_PROCESS", QFile::encodeName(process));
    useStandIn(
        "printf '%s\\0' \"$@\" >\"$QUENBY_TEST_ARGUMENTS\"\n"
        "{ cut -d' ' -f5 /proc/$$/stat; [ -e /proc/$$/fd/100 ] && echo leaked; } >\"$QUENBY_TEST_PROCESS\"\n"
        "cat >\"$QUENBY_TEST_INPUT\"\n");
    // A descriptor opened without close-on-exec, as a careless part of the program might.
    const int open = ::open("/dev/null", O_RDONLY);
    QVERIFY(open >= 0 && ::dup2(open, 100) == 100);
    ::close(open);

    // Only an argument here: the stand-in writes no file.
    const QString destination = QStringLiteral("-out \"quoted\" back\\slash Grüße\\");
    TAudioTags tags;
    tags.Title = QStringLiteral("--tt \"x\\\" \\\\ 日本");
    const Run run = encode(FStereo, lameLine(destination, &tags), 777);
    ::close(100);
    QVERIFY(run.encoder != 0);
    QVERIFY(run.exit.exit.cleanExit);

    QFile processFile(process);
    QVERIFY(processFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> facts = processFile.readAll().trimmed().split('\n');
    QCOMPARE(facts.size(), 1); // no "leaked"
    QVERIFY(facts.front().toLongLong() > 0 && facts.front().toLongLong() != ::getpgrp());

    QFile argumentFile(arguments);
    QVERIFY(argumentFile.open(QIODevice::ReadOnly));
    QStringList received = QString::fromUtf8(argumentFile.readAll()).split(QChar(0));
    QCOMPARE(received.takeLast(), QString());
    QCOMPARE(received,
             (QStringList{QStringLiteral("-V"), QStringLiteral("5"), QStringLiteral("--tt"), tags.Title,
                          QStringLiteral("--ignore-tag-errors"), QStringLiteral("-"), destination}));

    QByteArray expected;
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, FStereo.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    QVERIFY(stream != 0);
    const auto header = makeAiffHeader(2, 44100);
    expected.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    std::vector<char> block(BlockSize);
    DWORD got;
    while ((got = BASS_ChannelGetData(stream, block.data(), BlockSize)) != DWORD(-1)) {
        for (DWORD i = 0; i + 1 < got; i += 2) {
            const auto sample = static_cast<quint16>(static_cast<unsigned char>(block[i]) |
                                                     static_cast<unsigned char>(block[i + 1]) << 8);
            expected.append(char(sample >> 8));
            expected.append(char(sample & 0xFF));
        }
    }
    BASS_StreamFree(stream);
    QFile inputFile(input);
    QVERIFY(inputFile.open(QIODevice::ReadOnly));
    const QByteArray received16 = inputFile.readAll();
    QCOMPARE(received16.size(), expected.size());
    QVERIFY(received16 == expected);
}

void TestEncoderAddOn::startRefuses_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<DWORD>("flags");
    QTest::addColumn<bool>("withProc");
    QTest::addColumn<bool>("validStream");
    QTest::addColumn<int>("error");

    const QString lame = QStringLiteral("lame -V 5 - \"/nonexistent/x.mp3\"");
    QTest::newRow("program not found") << QStringLiteral("quenby-no-such-encoder -V 5 - \"x.mp3\"")
                                       << EncodeFlags << false << true << BASS_ERROR_FILEOPEN;
    QTest::newRow("empty command line") << QString() << EncodeFlags << false << true << BASS_ERROR_FILEOPEN;
    QTest::newRow("without auto-free")
        << lame << (BASS_UNICODE | BASS_ENCODE_AIFF) << false << true << BASS_ERROR_ILLPARAM;
    QTest::newRow("without AIFF header")
        << lame << (BASS_UNICODE | BASS_ENCODE_AUTOFREE) << false << true << BASS_ERROR_ILLPARAM;
    QTest::newRow("unknown flag") << lame << (EncodeFlags | 0x1) << false << true << BASS_ERROR_ILLPARAM;
    QTest::newRow("output callback") << lame << EncodeFlags << true << true << BASS_ERROR_ILLPARAM;
    QTest::newRow("no such stream") << lame << EncodeFlags << false << false << BASS_ERROR_HANDLE;
}

void TestEncoderAddOn::startRefuses()
{
    QFETCH(QString, commandLine);
    QFETCH(DWORD, flags);
    QFETCH(bool, withProc);
    QFETCH(bool, validStream);
    QFETCH(int, error);

    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, FStereo.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    QVERIFY(stream != 0);
    ENCODEPROC* proc = [](HENCODE, DWORD, const void*, DWORD, void*) {};
    QCOMPARE(BASS_Encode_Start(validStream ? stream : 0x7FFF0000, commandLine.utf16(), flags,
                               withProc ? proc : nullptr, nullptr),
             HENCODE(0));
    QCOMPARE(BASS_ErrorGetCode(), error);
    QCOMPARE(BASS_Encode_IsActive(stream), BASS_ACTIVE_STOPPED);
    QVERIFY(BASS_StreamFree(stream));
}

void TestEncoderAddOn::oneEncoderPerStreamAndGoneWithIt()
{
    useStandIn("cat >/dev/null\n");
    const QString line = lameLine(path(QStringLiteral("x.mp3")));
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, FStereo.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    QVERIFY(stream != 0);
    const HENCODE encoder = BASS_Encode_Start(stream, line.utf16(), EncodeFlags, nullptr, nullptr);
    QVERIFY(encoder != 0);
    QCOMPARE(BASS_Encode_Start(stream, line.utf16(), EncodeFlags, nullptr, nullptr), HENCODE(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    QCOMPARE(BASS_Encode_IsActive(encoder), BASS_ACTIVE_PLAYING);

    QVERIFY(BASS_StreamFree(stream));
    QCOMPARE(BASS_Encode_IsActive(stream), BASS_ACTIVE_STOPPED);
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    QCOMPARE(BASS_Encode_IsActive(encoder), BASS_ACTIVE_STOPPED);
    QVERIFY(!BASS_Encode_SetExitNotify(encoder, recordExit, nullptr));
}

// An encoder that never reads would hold every block forever; once stopped, blocks are dropped
// at once, the encoder counts as stopped and it ended uncleanly, killed.
void TestEncoderAddOn::stopEndsAnEncoderThatStoppedReading()
{
    useStandIn("exec sleep 1000\n");
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, FStereo.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    QVERIFY(stream != 0);
    const HENCODE encoder = BASS_Encode_Start(stream, lameLine(path(QStringLiteral("x.mp3"))).utf16(),
                                              EncodeFlags, nullptr, nullptr);
    QVERIFY(encoder != 0);
    ExitLog log;
    QVERIFY(BASS_Encode_SetExitNotify(encoder, recordExit, &log));
    QVERIFY(BASS_Encode_Stop(stream)); // by the stream's handle
    QCOMPARE(BASS_Encode_IsActive(encoder), BASS_ACTIVE_STOPPED);
    std::vector<char> block(BlockSize);
    while (BASS_ChannelGetData(stream, block.data(), BlockSize) != DWORD(-1)) {
    }
    QVERIFY(BASS_Encode_Stop(encoder)); // again, by the encoder's handle: harmless
    QVERIFY(BASS_StreamFree(stream));
    QCOMPARE(log.calls, 1);
    QVERIFY(!log.exit.cleanExit);
    QCOMPARE(log.exit.exitCode, -1);
    QVERIFY(!BASS_Encode_Stop(encoder));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// The length is stated as unknown: the encoder then reads to the end of its input.
void TestEncoderAddOn::aiffHeader()
{
    const auto header = makeAiffHeader(2, 44100);
    const QByteArray bytes(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    QCOMPARE(bytes.toHex(' '),
             QByteArray("46 4f 52 4d 7f ff ff ff 41 49 46 46 43 4f 4d 4d 00 00 00 12 00 02 ff ff "
                        "ff ff 00 10 40 0e ac 44 00 00 00 00 00 00 53 53 4e 44 7f ff ff d9 00 00 "
                        "00 00 00 00 00 00"));
}

// A FLAC file whose header states less than it holds (the reference decoder plays it whole) reaches
// the encoder whole: a stated length would make the encoder stop there and lose the end.
void TestEncoderAddOn::streamLongerThanStated()
{
    const QString whole = path(QStringLiteral("whole.flac"));
    const QString source = path(QStringLiteral("understated.flac"));
    QVERIFY(writeTestFlac(whole, {.seconds = 4.0}));
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // STREAMINFO follows "fLaC" and its block header; the total is the low 36 bits of its bytes
    // 10..17, and the MD5 signature (bytes 18..33) goes, as it would no longer match.
    quint64 packed = 0;
    for (int i = 18; i < 26; ++i)
        packed = packed << 8 | static_cast<unsigned char>(bytes[i]);
    const quint64 total = packed & 0xFFFFFFFFFULL;
    packed = (packed & ~0xFFFFFFFFFULL) | total / 4;
    for (int i = 25; i >= 18; --i, packed >>= 8)
        bytes[i] = static_cast<char>(packed & 0xFF);
    bytes.replace(26, 16, QByteArray(16, '\0'));
    QFile understated(source);
    QVERIFY(understated.open(QIODevice::WriteOnly) && understated.write(bytes) == bytes.size());
    understated.close();

    const QString wholeMp3 = path(QStringLiteral("whole.mp3"));
    const QString understatedMp3 = path(QStringLiteral("understated.mp3"));
    const Run reference = encode(whole, lameLine(wholeMp3));
    const Run run = encode(source, lameLine(understatedMp3));
    QVERIFY(reference.exit.exit.cleanExit);
    QVERIFY2(run.exit.exit.cleanExit, qPrintable(exitText(run.exit.exit)));
    QVERIFY(!run.stoppedWhileFeeding);
    // The same audio gives an MP3 of about the same size; a quarter of it would be far smaller.
    QVERIFY2(QFileInfo(understatedMp3).size() * 10 >= QFileInfo(wholeMp3).size() * 9,
             qPrintable(QStringLiteral("%1 against %2 bytes")
                            .arg(QFileInfo(understatedMp3).size())
                            .arg(QFileInfo(wholeMp3).size())));
}

void TestEncoderAddOn::programLookup()
{
    QTemporaryDir first, second;
    auto makeFile = [](const QString& file, bool runnable) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (runnable)
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    };
    const std::filesystem::path a = first.path().toStdString(), b = second.path().toStdString();
    makeFile(second.filePath(QStringLiteral("lame")), true);
    QCOMPARE(findProgram("lame", {a, b}), b / "lame");

    makeFile(first.filePath(QStringLiteral("lame")), false);
    QCOMPARE(findProgram("lame", {a, b}), b / "lame"); // not runnable: skipped

    QVERIFY(QFile::remove(first.filePath(QStringLiteral("lame"))));
    QVERIFY(QDir(first.path()).mkdir(QStringLiteral("lame")));
    QCOMPARE(findProgram("lame", {a, b}), b / "lame"); // a folder: skipped

    makeFile(first.filePath(QStringLiteral("encoder")), true);
    QCOMPARE(findProgram("encoder", {a, b}), a / "encoder"); // the first folder wins
    QCOMPARE(findProgram("missing", {a, b}), std::filesystem::path());
    QCOMPARE(findProgram(b / "lame", {}), b / "lame"); // a path is taken as it is
    QCOMPARE(findProgram(b / "missing", {a}), std::filesystem::path());

    // The running program's folder comes first, then the search path without its empty entries.
    qputenv("PATH", "/one::/two:");
    const std::vector<std::filesystem::path> folders = programSearchFolders();
    QCOMPARE(folders, (std::vector<std::filesystem::path>{
                          QCoreApplication::applicationDirPath().toStdString(), "/one", "/two"}));
}

QTEST_GUILESS_MAIN(TestEncoderAddOn)
#include "TestEncoderAddOn.moc"
