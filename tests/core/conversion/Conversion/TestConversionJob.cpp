#include "FileContents.h"
#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/ConversionJob.h"
#include "conversion/Conversion/FileNaming.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/TemporaryOutput.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

Q_DECLARE_METATYPE(ExistingOutput)
Q_DECLARE_METATYPE(ConversionError::Kind)
Q_DECLARE_METATYPE(EncoderEngine)

namespace {

using FileStatus = struct stat;
using DiskSpace = struct statvfs;

// What the progress callback saw, and what it is told to do.
struct CallbackLog
{
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> sizes;
    int cancelAtCall = 0; // 1-based; 0 never
    bool throwAtFirst = false;
    std::function<void()> act; // run at call number actAtCall
    int actAtCall = 1;
};

// Everything in folder, hidden files too, apart from the names in keep.
QStringList entriesBesides(const QString& folder, const QStringList& keep = {})
{
    QStringList found =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : keep)
        found.removeAll(name);
    found.sort();
    return found;
}

// A process that has ended: gone, or a zombie nobody has collected yet.
bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "Z";
}

// A 16-bit stereo 44.1 kHz WAV file of a tone, for the encoder program run directly.
void writeWav(const QString& path, double seconds)
{
    const qint32 frames = qint32(seconds * 44100);
    QByteArray data;
    data.reserve(frames * 4);
    for (qint32 i = 0; i < frames; ++i) {
        const auto sample = static_cast<qint16>(8000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100));
        for (int channel = 0; channel < 2; ++channel) {
            data.append(char(sample & 0xFF));
            data.append(char(sample >> 8 & 0xFF));
        }
    }
    QByteArray wav;
    auto le = [&wav](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char(value >> (8 * i) & 0xFF));
    };
    const auto dataSize = static_cast<quint32>(data.size());
    wav.append("RIFF");
    le(36 + dataSize, 4);
    wav.append("WAVEfmt ");
    le(16, 4);
    le(1, 2);         // PCM
    le(2, 2);         // channels
    le(44100, 4);     // rate
    le(44100 * 4, 4); // bytes per second
    le(4, 2);         // bytes per frame
    le(16, 2);        // bits
    wav.append("data");
    le(dataSize, 4);
    wav.append(data);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(wav);
}

} // namespace

class TestConversionJob : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    QByteArray FPath;
    CallbackLog FCallbacks;
    EncoderEngine FEngine = EncoderEngine::Program; // what convert() encodes with

    QString path(const QString& name) const { return FDir.filePath(name); }

    // A fresh folder for one case's output, so that what is left there can be checked.
    QString outputFolder(const QString& name)
    {
        const QString folder = path(QStringLiteral("out-") + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    // A data column for tests that hold for either encoder.
    static void engines()
    {
        QTest::addColumn<EncoderEngine>("engine");
        QTest::newRow("program") << EncoderEngine::Program;
        QTest::newRow("library") << EncoderEngine::Library;
    }

    ConversionResult convert(const QString& source, const QString& destination,
                             ExistingOutput existing = ExistingOutput::Number, bool withProgress = true)
    {
        CancelRequest cancel;
        ConversionRequest request;
        request.source = source;
        request.destination = destination;
        request.existing = existing;
        request.engine = FEngine;
        request.fullResolution = FEngine == EncoderEngine::Library;
        ConversionProgress progress;
        if (withProgress) {
            progress = [this, &cancel](std::int64_t position, std::int64_t size) {
                FCallbacks.positions.push_back(position);
                FCallbacks.sizes.push_back(size);
                if (static_cast<int>(FCallbacks.positions.size()) == FCallbacks.actAtCall && FCallbacks.act)
                    FCallbacks.act();
                if (FCallbacks.throwAtFirst)
                    throw std::runtime_error("callback failed");
                if (FCallbacks.cancelAtCall == static_cast<int>(FCallbacks.positions.size()))
                    cancel.request();
            };
        }
        return convertFile(request, progress, cancel);
    }

    QString makeFlac(const QString& name, const TestFlacOptions& options = {})
    {
        const QString file = path(name);
        if (!writeTestFlac(file, options))
            return {};
        return file;
    }

    void loadPlugin()
    {
        const QByteArray plugin = qgetenv("QUENBY_FLAC_PLUGIN");
        QVERIFY2(BASS_PluginLoad(plugin.constData(), 0) != 0, plugin.constData());
    }

    void useStandInEncoder(const QByteArray& script)
    {
        QVERIFY(installStandInEncoder(path(QStringLiteral("standin")), script, FPath));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FPath = qgetenv("PATH");
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        loadPlugin();
    }
    void cleanupTestCase() { BASS_Free(); }
    void init()
    {
        FEngine = EncoderEngine::Program;
        FCallbacks = {};
        qputenv("PATH", FPath);
    }

    void convertsWholeSourceWithProgress_data()
    {
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("storeTotal");
        QTest::newRow("stereo") << 2u << 2.0 << true;
        QTest::newRow("mono") << 1u << 1.5 << true;
        QTest::newRow("length not stored") << 2u << 1.0 << false;
        QTest::newRow("shorter than one block") << 2u << 0.05 << true;
    }
    void convertsWholeSourceWithProgress()
    {
        QFETCH(unsigned, channels);
        QFETCH(double, seconds);
        QFETCH(bool, storeTotal);
        const QString source =
            makeFlac(QStringLiteral("whole.flac"),
                     {.channels = channels, .seconds = seconds, .storeTotalSamples = storeTotal});
        QVERIFY(!source.isEmpty());
        const QString folder = outputFolder(QStringLiteral("whole"));
        const QString destination = folder + QStringLiteral("/whole.mp3");

        const ConversionResult result = convert(source, destination);
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QCOMPARE(result.destination, destination);
        // The temporary file became the MP3: nothing else is left.
        QCOMPARE(entriesBesides(folder), QStringList{QStringLiteral("whole.mp3")});

        const DecodedMp3 mp3 = decodeMp3(destination);
        QVERIFY(mp3.ok);
        QCOMPARE(mp3.channels, int(channels));
        QVERIFY2(qAbs(mp3.seconds - seconds) <= 0.030, qPrintable(QString::number(mp3.seconds)));

        // One report per block, positions rising to the decoded length.
        const std::int64_t decodedBytes = std::llround(seconds * 44100) * channels * 2;
        QVERIFY(!FCallbacks.positions.empty());
        QCOMPARE(FCallbacks.positions.back(), decodedBytes);
        for (std::size_t i = 1; i < FCallbacks.positions.size(); ++i)
            QVERIFY(FCallbacks.positions[i] > FCallbacks.positions[i - 1]);
        for (const std::int64_t size : FCallbacks.sizes)
            QCOMPARE(size, storeTotal ? decodedBytes : 0);
    }

    // LAME resamples at the lowest constant rates and may write no Info frame there.
    void lowestConstantBitratesConvert_data()
    {
        QTest::addColumn<int>("kbps");
        QTest::newRow("8") << 8;
        QTest::newRow("32") << 32;
        QTest::newRow("56") << 56;
    }
    void lowestConstantBitratesConvert()
    {
        QFETCH(int, kbps);
        const QString source = makeFlac(QStringLiteral("low.flac"), {.seconds = 1.5});
        const QString folder = outputFolder(QStringLiteral("low"));
        ConversionRequest request;
        request.source = source;
        request.destination = folder + QStringLiteral("/low.mp3");
        request.encoder = {bmCBR, kbps, false};
        const ConversionResult result = convertFile(request, {}, CancelRequest());
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QVERIFY(decodeMp3(request.destination).ok);
    }

    void convertsWithoutCallback()
    {
        const QString source = makeFlac(QStringLiteral("nocallback.flac"), {.seconds = 0.5});
        QVERIFY(convert(source, path(QStringLiteral("nocallback.mp3")), ExistingOutput::Number, false)
                    .converted());
        QVERIFY(decodeMp3(path(QStringLiteral("nocallback.mp3"))).ok);
    }

    void sourcesThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ConversionError::Kind>("kind");
        using Kind = ConversionError::Kind;
        QTest::newRow("missing") << "missing.flac" << QByteArray() << Kind::SourceMissing;
        QTest::newRow("not FLAC") << "text.flac" << QByteArray("this is not audio\n")
                                  << Kind::SourceUnreadable;
        QTest::newRow("empty") << "empty.flac" << QByteArray("") << Kind::SourceUnreadable;
        QTest::newRow("folder") << "folder.flac" << QByteArray() << Kind::SourceUnreadable;
        // As root, read as another user (see below), for whom these are closed.
        QTest::newRow("no permission") << "locked.flac" << QByteArray("x") << Kind::SourceNotPermitted;
        QTest::newRow("in a folder without permission")
            << "closed/inside.flac" << QByteArray("x") << Kind::SourceNotPermitted;
    }
    void sourcesThatCannotBeOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString source = path(name);
        const bool closed = name.startsWith(QLatin1String("closed/"));
        if (name.startsWith(QLatin1String("folder")))
            QDir().mkpath(source);
        else if (!content.isNull()) {
            QDir().mkpath(QFileInfo(source).path());
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            if (name.startsWith(QLatin1String("locked")))
                QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
        if (closed)
            QVERIFY(QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::WriteOwner));
        const auto reopen = qScopeGuard([&] {
            if (closed)
                QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::ReadOwner |
                                                                          QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
        });
        const QString folder = outputFolder(QStringLiteral("unopened"));
        // Root may read anything: the files are asked for as "nobody" (the file system's user of
        // this thread), who may pass through the test's folder but not read what is closed.
        const bool asOther = ::geteuid() == 0 && (closed || name.startsWith(QLatin1String("locked")));
        if (asOther) {
            QVERIFY(::chmod(QFile::encodeName(FDir.path()).constData(), 0711) == 0);
            ::setfsuid(65534);
        }
        const ConversionResult result = convert(source, folder + QStringLiteral("/unopened.mp3"));
        if (asOther) {
            ::setfsuid(0);
            ::chmod(QFile::encodeName(FDir.path()).constData(), 0700);
        }
        QFETCH(ConversionError::Kind, kind);
        QCOMPARE(result.error.kind, kind);
        QVERIFY(FCallbacks.positions.empty());
        QCOMPARE(entriesBesides(folder), QStringList());
    }

    void missingPluginFailsEveryFlacFile()
    {
        const QString source = makeFlac(QStringLiteral("noplugin.flac"), {.seconds = 0.2});
        QVERIFY(BASS_PluginFree(0));
        const ConversionResult result = convert(source, path(QStringLiteral("noplugin.mp3")));
        loadPlugin();
        QCOMPARE(result.error.kind, ConversionError::Kind::SourceUnreadable);
    }

    void cancelInFirstCallbackRemovesOutput_data() { engines(); }
    void cancelInFirstCallbackRemovesOutput()
    {
        QFETCH(EncoderEngine, engine);
        FEngine = engine;
        const QString source = makeFlac(QStringLiteral("cancel.flac"), {.seconds = 3.0});
        const QString folder = outputFolder(QStringLiteral("cancel"));
        FCallbacks.cancelAtCall = 1;
        const ConversionResult result = convert(source, folder + QStringLiteral("/cancel.mp3"));
        QCOMPARE(result.error.kind, ConversionError::Kind::Cancelled);
        QCOMPARE(FCallbacks.positions.size(), std::size_t(1));
        QVERIFY(FCallbacks.positions.front() > 0 && FCallbacks.positions.front() < 3 * 44100 * 4);
        QCOMPARE(entriesBesides(folder), QStringList());
    }

    void cancelAfterFinalBlockStillConverts()
    {
        // 0.1 s of stereo audio is 17640 bytes: one block carries it all.
        const QString source = makeFlac(QStringLiteral("oneblock.flac"), {.seconds = 0.1});
        FCallbacks.cancelAtCall = 1;
        const ConversionResult result = convert(source, path(QStringLiteral("oneblock.mp3")));
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QVERIFY(decodeMp3(path(QStringLiteral("oneblock.mp3"))).ok);
    }

    // The same request, to an encoder that takes everything and then does not exit: it is given a
    // moment and then ended, and the file is cancelled; it is not waited for as long as an
    // encoder that ignores the end of its input is.
    void cancelAfterFinalBlockEndsAnEncoderThatDoesNotFinish()
    {
        useStandInEncoder("for a; do out=$a; done; cat > \"$out\"; exec sleep 60\n");
        const QString source = makeFlac(QStringLiteral("nofinish.flac"), {.seconds = 0.1});
        const QString folder = outputFolder(QStringLiteral("nofinish"));
        FCallbacks.cancelAtCall = 1;
        const ConversionResult result = convert(source, folder + QStringLiteral("/nofinish.mp3"));
        QCOMPARE(result.error.kind, ConversionError::Kind::Cancelled);
        QCOMPARE(entriesBesides(folder), QStringList());
    }

    void exceptionFromCallbackReleasesEverything()
    {
        const QString source = makeFlac(QStringLiteral("throw.flac"), {.seconds = 2.0});
        const QString folder = outputFolder(QStringLiteral("throw"));
        const QString destination = folder + QStringLiteral("/throw.mp3");
        FCallbacks.throwAtFirst = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, convert(source, destination));
        QCOMPARE(entriesBesides(folder), QStringList());
        // The stream and the encoder were released: the next conversion works.
        FCallbacks = {};
        QVERIFY(convert(source, destination).converted());
    }

    void encoderMissing()
    {
        const QString source = makeFlac(QStringLiteral("noencoder.flac"), {.seconds = 0.2});
        const QString empty = path(QStringLiteral("empty-path"));
        QDir().mkpath(empty);
        qputenv("PATH", QFile::encodeName(empty));
        const QString folder = outputFolder(QStringLiteral("noencoder"));
        const ConversionResult result = convert(source, folder + QStringLiteral("/noencoder.mp3"));
        QCOMPARE(result.error.kind, ConversionError::Kind::EncoderMissing);
        QVERIFY(FCallbacks.positions.empty());
        QCOMPARE(entriesBesides(folder), QStringList());
    }

    // Every way the encoder fails to start says what happened, with the system's own reason;
    // only a program that is not there is "not found".
    void spawnFailures_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("error");
        QTest::newRow("interpreter without permission") << QStringLiteral("EACCES") << EACCES;
        QTest::newRow("interpreter missing") << QStringLiteral("ENOENT") << ENOENT;
        QTest::newRow("not a program") << QStringLiteral("ENOEXEC") << ENOEXEC;
        QTest::newRow("argument list too long") << QStringLiteral("E2BIG") << E2BIG;
        QTest::newRow("too many open files") << QStringLiteral("EMFILE") << EMFILE;
    }
    void spawnFailures()
    {
        QFETCH(QString, cause);
        QFETCH(int, error);
        const QString folder = path(QStringLiteral("spawn-") + cause);
        QDir().mkpath(folder);
        const QString lame = folder + QStringLiteral("/lame");
        const QString interpreter = folder + QStringLiteral("/interpreter");
        QByteArray program = "#!" + QFile::encodeName(interpreter) + "\n";
        if (cause == QLatin1String("ENOEXEC"))
            program = QByteArray(1, '\x7F') + "ELF, but no program";
        QFile file(lame);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(program) == program.size());
        file.close();
        QVERIFY(::chmod(QFile::encodeName(lame).constData(), 0755) == 0);
        if (cause == QLatin1String("EACCES") || cause == QLatin1String("E2BIG") ||
            cause == QLatin1String("EMFILE")) {
            // An interpreter that cannot be run, or, for the other two, the shell.
            QFile script(interpreter);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\ncat > /dev/null\n");
            script.close();
            QVERIFY(::chmod(QFile::encodeName(interpreter).constData(),
                            cause == QLatin1String("EACCES") ? 0644 : 0755) == 0);
        }
        qputenv("PATH", QFile::encodeName(folder));
        const QString source = makeFlac(QStringLiteral("spawn.flac"), {.seconds = 0.2});
        const QString output = outputFolder(QStringLiteral("spawn"));

        // A single environment string longer than the system takes (128 KiB).
        if (cause == QLatin1String("E2BIG"))
            qputenv("QUENBY_TEST_LONG", QByteArray(130 * 1024, 'x'));
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        if (cause == QLatin1String("EMFILE")) {
            // Room for the source and the temporary file, none for the encoder's pipes.
            const int next = ::dup(0);
            ::close(next);
            rlimit tight = saved;
            tight.rlim_cur = static_cast<rlim_t>(next + 2);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        }
        const ConversionResult result = convert(source, output + QStringLiteral("/spawn.mp3"));
        ::setrlimit(RLIMIT_NOFILE, &saved);
        qunsetenv("QUENBY_TEST_LONG");

        QCOMPARE(result.error.kind, ConversionError::Kind::EncoderCannotStart);
        QCOMPARE(result.error.systemMessage, QString::fromLocal8Bit(std::strerror(error)));
        QVERIFY(result.error.describe().contains(result.error.systemMessage));
        QVERIFY(!result.error.describe().contains(QStringLiteral("not found")));
        QCOMPARE(entriesBesides(output), QStringList());
    }

    void encoderFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<double>("seconds"); // 10 s: more than the encoder's input pipe holds; 2 s: less
        QTest::addColumn<ConversionError::Kind>("kind");
        QTest::addColumn<QString>("message");
        // The last argument is the file to write; each stand-in writes it, as an encoder would.
        const auto failed = ConversionError::Kind::EncoderFailed;
        const auto stopped = ConversionError::Kind::EncoderStoppedReading;
        QTest::newRow("exits at once")
            << QByteArray("for a; do out=$a; done; : > \"$out\"; echo 'Could not find \"x\".' >&2; exit 1\n")
            << 10.0 << failed << "Could not find \"x\".";
        QTest::newRow("fails after reading everything")
            << QByteArray("for a; do out=$a; done; cat > \"$out\"; echo 'disk trouble' >&2; exit 3\n") << 10.0
            << failed << "disk trouble";
        QTest::newRow("crashes midway")
            << QByteArray("for a; do out=$a; done; head -c 100000 > \"$out\"; kill -SEGV $$\n") << 10.0
            << failed << "";
        // However short the audio: an encoder that left some unread never tells of a full disk.
        for (const double seconds : {10.0, 2.0}) {
            const QByteArray length = QByteArray::number(seconds) + " s";
            QTest::addRow("closes its input early, %s", length.constData())
                << QByteArray("for a; do out=$a; done; head -c 1000 > \"$out\"; exec 0<&-; sleep 1; exit 0\n")
                << seconds << stopped << "";
            QTest::addRow("stops reading and exits 0, %s", length.constData())
                << QByteArray("for a; do out=$a; done; head -c 1000 > \"$out\"; exit 0\n") << seconds
                << stopped << "";
        }
        QTest::newRow("ignores the end of its input")
            << QByteArray("for a; do out=$a; done; cat > \"$out\"; exec sleep 60\n") << 10.0
            << ConversionError::Kind::EncoderIgnoredEnd << "";
        // Exit status 0 is no proof: the file itself must be whole.
        QTest::newRow("reads everything, exits 0, writes no MP3")
            << QByteArray("for a; do out=$a; done; cat > \"$out\"; exit 0\n") << 10.0
            << ConversionError::Kind::OutputIncomplete << "";
        QTest::newRow("reads everything, exits 0, writes nothing")
            << QByteArray("cat > /dev/null; exit 0\n") << 10.0 << ConversionError::Kind::OutputIncomplete
            << "";
    }
    void encoderFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(double, seconds);
        QFETCH(ConversionError::Kind, kind);
        QFETCH(QString, message);
        useStandInEncoder(script);
        const QString source = makeFlac(QStringLiteral("standin.flac"), {.seconds = seconds});
        const QString folder = outputFolder(QStringLiteral("standin"));
        const ConversionResult result = convert(source, folder + QStringLiteral("/standin.mp3"));
        QCOMPARE(result.error.kind, kind);
        if (!message.isEmpty())
            QCOMPARE(result.error.encoderMessage, message);
        QVERIFY(!result.error.describe().isEmpty());
        QCOMPARE(entriesBesides(folder), QStringList());
    }

    // An encoder slower than the exit grace takes to drain its input pipe (here 128 kB/s, so 8 s
    // for the 1 MiB the pipe holds) is waited for as long as it reads: it is working.
    void slowEncoderIsWaitedFor()
    {
        useStandInEncoder("PATH=${PATH#*:}\n"
                          "while [ \"$(dd bs=32768 count=1 iflag=fullblock 2>&1 >&3 | head -n 1)\" != "
                          "'0+0 records in' ]; do sleep 0.25; done 3>&1 | exec lame \"$@\"\n");
        const QString source = makeFlac(QStringLiteral("slow.flac"), {.seconds = 7.0});
        const QString folder = outputFolder(QStringLiteral("slow"));
        const ConversionResult result = convert(source, folder + QStringLiteral("/slow.mp3"));
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        qputenv("PATH", FPath);
        QVERIFY(decodeMp3(result.destination).ok);
    }

    void destinationFolderRefusesTheFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << "no/such/folder";
        QTest::newRow("a file, not a folder") << "whole.flac";
    }
    void destinationFolderRefusesTheFile()
    {
        QFETCH(QString, folder);
        const QString source = makeFlac(QStringLiteral("nofolder.flac"), {.seconds = 1.0});
        QVERIFY(makeFlac(QStringLiteral("whole.flac"), {.seconds = 0.1}).size() > 0);
        const ConversionResult result = convert(source, path(folder + QStringLiteral("/x.mp3")));
        QCOMPARE(result.error.kind, ConversionError::Kind::CannotWriteOutput);
        QVERIFY(!result.error.systemMessage.isEmpty());
        QVERIFY2(result.error.describe().contains(result.error.systemMessage),
                 qPrintable(result.error.describe()));
    }

    void damagedSources_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("bytes changed in the audio") << "flip";
        QTest::newRow("cut short") << "truncate";
    }
    void damagedSources()
    {
        QFETCH(QString, damage);
        const QString source = makeFlac(QStringLiteral("damaged.flac"), {.seconds = 3.0});
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        if (damage == QLatin1String("flip")) {
            file.seek(size / 2);
            file.write(QByteArray(64, '\x5a'));
        } else {
            QVERIFY(file.resize(size * 2 / 3));
        }
        file.close();
        // Even Overwrite leaves the old file as it was when the new one does not come out whole.
        const QString folder = outputFolder(QStringLiteral("damaged"));
        const QString destination = folder + QStringLiteral("/damaged.mp3");
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old MP3");
        old.close();
        const ConversionResult result = convert(source, destination, ExistingOutput::Overwrite);
        QCOMPARE(result.error.kind, ConversionError::Kind::SourceDamaged);
        QCOMPARE(entriesBesides(folder), QStringList{QStringLiteral("damaged.mp3")});
        QCOMPARE(readFile(destination), QByteArray("the old MP3"));
    }

    void awkwardFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "a song with  blanks";
        QTest::newRow("double quotes") << "say \"hi\" there";
        QTest::newRow("backslashes") << "back\\slash\\\\ end\\";
        QTest::newRow("leading dash") << "-V 9 --tt x";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Dvořák – Symphonie №9 夜");
    }
    void awkwardFileNames()
    {
        QFETCH(QString, name);
        const QString source = makeFlac(name + QStringLiteral(".flac"), {.seconds = 0.3});
        QVERIFY(!source.isEmpty());
        // A relative destination that starts with a dash must not be read as an option, and the
        // published name keeps the request's form.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(FDir.path()));
        const QString destination = name + QStringLiteral(".mp3");
        QFile::remove(destination);
        const ConversionResult result = convert(source, destination, ExistingOutput::Number, false);
        QDir::setCurrent(previous);
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QCOMPARE(result.destination, destination);
        const DecodedMp3 mp3 = decodeMp3(path(destination));
        QVERIFY(mp3.ok);
        QVERIFY(qAbs(mp3.seconds - 0.3) <= 0.030);
    }

    // Whatever stands at the MP3's name is left as it was, unless Overwrite replaces a file or a
    // link (the link itself, never its target) with a complete new MP3.
    void existingEntryAtTheName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ExistingOutput>("existing");
        QTest::addColumn<QString>("published"); // empty: skipped or failed
        QTest::addColumn<ConversionError::Kind>("kind");
        const auto none = ConversionError::Kind::None;
        const QString numbered = QStringLiteral("Song (2).mp3");
        const QString plain = QStringLiteral("Song.mp3");
        QTest::newRow("file, numbered") << "file" << ExistingOutput::Number << numbered << none;
        QTest::newRow("folder, numbered") << "folder" << ExistingOutput::Number << numbered << none;
        QTest::newRow("FIFO, numbered") << "fifo" << ExistingOutput::Number << numbered << none;
        QTest::newRow("dangling link, numbered") << "dangling" << ExistingOutput::Number << numbered << none;
        QTest::newRow("empty file, numbered") << "empty" << ExistingOutput::Number << numbered << none;
        QTest::newRow("file, skipped") << "file" << ExistingOutput::Skip << QString() << none;
        QTest::newRow("link to a file, skipped") << "link" << ExistingOutput::Skip << QString() << none;
        // Skip keeps an MP3: what is no MP3 to keep is left as it is, and the file fails.
        const auto cannotWrite = ConversionError::Kind::CannotWriteOutput;
        QTest::newRow("dangling link, not skipped")
            << "dangling" << ExistingOutput::Skip << QString() << cannotWrite;
        QTest::newRow("folder, not skipped") << "folder" << ExistingOutput::Skip << QString() << cannotWrite;
        QTest::newRow("empty file, not skipped")
            << "empty" << ExistingOutput::Skip << QString() << cannotWrite;
        QTest::newRow("file, overwritten") << "file" << ExistingOutput::Overwrite << plain << none;
        QTest::newRow("link, overwritten") << "link" << ExistingOutput::Overwrite << plain << none;
        QTest::newRow("dangling link, overwritten")
            << "dangling" << ExistingOutput::Overwrite << plain << none;
        QTest::newRow("folder, not overwritten")
            << "folder" << ExistingOutput::Overwrite << QString() << ConversionError::Kind::CannotWriteOutput;
    }
    void existingEntryAtTheName()
    {
        QFETCH(QString, entry);
        QFETCH(ExistingOutput, existing);
        QFETCH(QString, published);
        QFETCH(ConversionError::Kind, kind);
        const QString source = makeFlac(QStringLiteral("existing.flac"), {.seconds = 0.5});
        const QString folder = outputFolder(QStringLiteral("existing"));
        const QString song = folder + QStringLiteral("/Song.mp3");
        const QString target = path(QStringLiteral("link-target.mp3"));
        QFile::remove(target);
        const QByteArray old("the user's file");
        auto writeFile = [&](const QString& file) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        };
        if (entry == QLatin1String("file")) {
            writeFile(song);
        } else if (entry == QLatin1String("empty")) {
            QFile empty(song);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else if (entry == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(song));
        } else if (entry == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(song).constData(), 0600), 0);
        } else {
            if (entry == QLatin1String("link"))
                writeFile(target);
            QVERIFY(QFile::link(target, song));
        }

        const ConversionResult result = convert(source, song, existing);
        QCOMPARE(result.error.kind, kind);
        if (existing == ExistingOutput::Skip && kind != ConversionError::Kind::None) {
            // Says what stands there.
            const QString what = entry == QLatin1String("empty")    ? QStringLiteral("an empty file")
                                 : entry == QLatin1String("folder") ? QStringLiteral("a folder")
                                                                    : QStringLiteral("a link");
            QVERIFY2(result.error.describe().contains(what), qPrintable(result.error.describe()));
        }
        QCOMPARE(result.converted(), !published.isEmpty());
        QCOMPARE(result.skipped, published.isEmpty() && kind == ConversionError::Kind::None);
        QStringList expected{QStringLiteral("Song.mp3")};
        if (!published.isEmpty()) {
            QCOMPARE(result.destination, folder + u'/' + published);
            QVERIFY(decodeMp3(result.destination).ok);
            expected.append(published);
            expected.removeDuplicates();
            expected.sort();
        }
        QCOMPARE(entriesBesides(folder), expected);

        // What stood at the name, and wherever a link pointed, is untouched unless replaced.
        const bool replaced = published == QLatin1String("Song.mp3");
        const QFileInfo info(song);
        if (entry == QLatin1String("file") && !replaced)
            QCOMPARE(readFile(song), old);
        if (entry == QLatin1String("empty"))
            QCOMPARE(QFileInfo(song).size(), 0);
        if (entry == QLatin1String("folder"))
            QVERIFY(info.isDir());
        if (entry == QLatin1String("fifo")) {
            FileStatus status{};
            QVERIFY(::lstat(QFile::encodeName(song).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        }
        if (entry == QLatin1String("link") || entry == QLatin1String("dangling")) {
            QCOMPARE(info.isSymLink(), !replaced);
            QCOMPARE(readFile(target), entry == QLatin1String("link") ? old : QByteArray());
            QCOMPARE(QFileInfo::exists(target), entry == QLatin1String("link"));
        }
    }

    // The name is free when the encoder starts and taken before it ends: the MP3 takes the next
    // number (Skip: nothing), and what the other party put there stays.
    void nameTakenWhileEncoding_data()
    {
        QTest::addColumn<ExistingOutput>("existing");
        QTest::addColumn<QString>("published");
        QTest::newRow("numbered") << ExistingOutput::Number << "Song (2).mp3";
        QTest::newRow("skipped") << ExistingOutput::Skip << QString();
    }
    void nameTakenWhileEncoding()
    {
        QFETCH(ExistingOutput, existing);
        QFETCH(QString, published);
        const QString source = makeFlac(QStringLiteral("meanwhile.flac"), {.seconds = 1.0});
        const QString folder = outputFolder(QStringLiteral("meanwhile"));
        const QString song = folder + QStringLiteral("/Song.mp3");
        FCallbacks.act = [&] {
            QFile other(song);
            QVERIFY(other.open(QIODevice::NewOnly));
            other.write("theirs");
        };
        const ConversionResult result = convert(source, song, existing);
        QCOMPARE(result.error.kind, ConversionError::Kind::None);
        QCOMPARE(result.skipped, published.isEmpty());
        QCOMPARE(readFile(song), QByteArray("theirs"));
        QStringList expected{QStringLiteral("Song.mp3")};
        if (!published.isEmpty()) {
            QCOMPARE(result.destination, folder + u'/' + published);
            QVERIFY(decodeMp3(result.destination).ok);
            expected.append(published);
            expected.sort();
        }
        QCOMPARE(entriesBesides(folder), expected);
    }

    // The folder goes away while the MP3 is encoded: the file fails with a reason instead of being
    // reported under a name where nothing is.
    void outputFolderRemovedWhileEncoding()
    {
        const QString source = makeFlac(QStringLiteral("removed.flac"), {.seconds = 10.0});
        const QString folder = outputFolder(QStringLiteral("removed"));
        // Once the encoder has its file open (it has read more than its input pipe holds: 1 MiB, 53
        // blocks), and before the last of the 89 blocks.
        FCallbacks.actAtCall = 85;
        FCallbacks.act = [&] { QVERIFY(QDir(folder).removeRecursively()); };
        const ConversionResult result = convert(source, folder + QStringLiteral("/Song.mp3"));
        // LAME notices when it opens or reopens the file (for its Info frame); otherwise the flush.
        QVERIFY2(result.error.kind == ConversionError::Kind::EncoderFailed ||
                     result.error.kind == ConversionError::Kind::CannotWriteOutput,
                 qPrintable(result.error.describe()));
        qInfo() << "folder removed:" << result.error.describe();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A disk that fills up half-way, or only in the MP3's last page, fails the file with a reason
    // and leaves nothing of it; a file already on that disk stays as it was.
    void fullDiskFailsAndLeavesNothing_data()
    {
        QTest::addColumn<int>("missingBytes"); // how much room the MP3 lacks, before rounding to pages
        QTest::addColumn<EncoderEngine>("engine");
        QTest::newRow("half-way, program") << -2 << EncoderEngine::Program;
        QTest::newRow("in the last page, program") << 1 << EncoderEngine::Program;
        QTest::newRow("half-way, library") << -2 << EncoderEngine::Library;
        QTest::newRow("in the last page, library") << 1 << EncoderEngine::Library;
    }
    void fullDiskFailsAndLeavesNothing()
    {
        QFETCH(int, missingBytes);
        QFETCH(EncoderEngine, engine);
        FEngine = engine;
        const QString source = makeFlac(QStringLiteral("full.flac"), {.seconds = 10.0});
        const QString reference =
            outputFolder(QStringLiteral("full-reference")) + QStringLiteral("/full.mp3");
        QVERIFY(convert(source, reference, ExistingOutput::Number, false).converted());
        const qint64 mp3Size = QFileInfo(reference).size();

        const QString disk = path(QStringLiteral("small-disk"));
        QDir().mkpath(disk);
        const QByteArray mountPoint = QFile::encodeName(disk);
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs for a full disk (%1); skipped")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

        // Leave whole pages of room: all but the MP3's last page, or about half of it.
        constexpr qint64 Page = 4096;
        const qint64 room =
            missingBytes < 0 ? mp3Size / 2 / Page * Page : (mp3Size - missingBytes) / Page * Page;
        DiskSpace space{};
        QCOMPARE(::statvfs(mountPoint.constData(), &space), 0);
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
        const QString filler = disk + QStringLiteral("/keep.bin");
        {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(free - room, 'k')), free - room);
        }
        QCOMPARE(::statvfs(mountPoint.constData(), &space), 0);
        QCOMPARE(qint64(space.f_bavail) * qint64(space.f_frsize), room);

        const ConversionResult result = convert(source, disk + QStringLiteral("/full.mp3"));
        QVERIFY(!result.converted());
        // A file found cut short blames the disk only because it is full.
        const QList<ConversionError::Kind> reasons{ConversionError::Kind::EncoderFailed,
                                                   ConversionError::Kind::DiskFull,
                                                   ConversionError::Kind::CannotWriteOutput};
        QVERIFY2(reasons.contains(result.error.kind), qPrintable(result.error.describe()));
        qInfo() << "full disk:" << result.error.describe();
        QCOMPARE(entriesBesides(disk), QStringList{QStringLiteral("keep.bin")});
        QCOMPARE(QFileInfo(filler).size(), free - room);
    }

    // The check against the count in LAME's Info frame, on what the real encoder writes for each
    // bitrate mode, with and without tags in front and behind.
    void lameStreamCheck_data()
    {
        QTest::addColumn<QString>("options");
        QTest::newRow("VBR") << "-V 5";
        QTest::newRow("CBR") << "-b 192";
        QTest::newRow("ABR") << "--abr 160";
        QTest::newRow("mono") << "-m m -V 2";
        QTest::newRow("ID3v2 and ID3v1 tags") << "-V 5 --tt Title --ta Artist";
        QTest::newRow("ID3v2 tag only") << "-b 128 --id3v2-only --tt Title";
        // The lowest rates resample, and the first frame has no room for an Info frame.
        QTest::newRow("CBR 8, no Info frame") << "-b 8";
        QTest::newRow("CBR 32, no Info frame") << "-b 32";
        QTest::newRow("CBR 56, no Info frame, ID3v1 tag") << "-b 56 --tt Title";
    }
    void lameStreamCheck()
    {
        QFETCH(QString, options);
        const QString wav = path(QStringLiteral("check.wav"));
        writeWav(wav, 2.0);
        const QString mp3 = path(QStringLiteral("check.mp3"));
        QProcess lame;
        lame.start(QStringLiteral("lame"),
                   QStringList{QStringLiteral("--quiet")} + options.split(u' ') + QStringList{wav, mp3});
        QVERIFY(lame.waitForFinished(60000) && lame.exitCode() == 0);
        const QByteArray whole = readFile(mp3);
        QVERIFY(whole.size() > 1000);

        auto check = [](QByteArray data) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            return isWholeLameStream(buffer, 2.0);
        };
        QVERIFY(check(whole));
        QVERIFY(!check(whole.chopped(1)));
        QVERIFY(!check(whole.chopped(129))); // into the stream, also behind an ID3v1 tag
        QVERIFY(!check(whole.left(whole.size() / 2)));
        QVERIFY(!check(whole + QByteArray(1, '\0')));
        QVERIFY(!check(QByteArray()));
        QVERIFY(!check(QByteArray(4096, '\xff')));
        // What LAME writes first and fills in at the end: a count of 0.
        const qsizetype info = std::max(whole.indexOf("Info"), whole.indexOf("Xing"));
        if (QByteArray(QTest::currentDataTag()).contains("no Info frame")) {
            QCOMPARE(info, -1);
            return;
        }
        QVERIFY(info > 0);
        QByteArray unfinished = whole;
        unfinished.replace(info + 8, 8, QByteArray(8, '\0'));
        QVERIFY(!check(unfinished));
    }

    // Another user who may write to the output folder swaps the temporary file's name for a link
    // to a file of ours the moment it appears. The encoder writes through the file it was given,
    // never through the name: the link's target stays as it was, and the file fails cleanly.
    void anotherUserCannotRedirectTheEncoder()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to add a second user; skipped");
        const QByteArray user = "quenby-race-" + QByteArray::number(::getpid());
        QProcess add;
        add.start(QStringLiteral("useradd"),
                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                   QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(user)});
        if (!add.waitForFinished(30000) || add.exitCode() != 0)
            QSKIP("useradd is refused here; skipped");
        const auto removeUser =
            qScopeGuard([&] { QProcess::execute(QStringLiteral("userdel"), {QString::fromLatin1(user)}); });

        // The other user reaches the folder, and may rename and remove what is in it.
        QVERIFY(::chmod(QFile::encodeName(FDir.path()).constData(), 0711) == 0);
        const auto closeAgain =
            qScopeGuard([&] { ::chmod(QFile::encodeName(FDir.path()).constData(), 0700); });
        const QString folder = outputFolder(QStringLiteral("race"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        const QString secret = path(QStringLiteral("secret"));
        {
            QFile file(secret);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("root's own");
        }
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);

        QProcess attacker;
        attacker.setWorkingDirectory(folder);
        // The system's Python, which the other user may run.
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo(python).isExecutable())
            QSKIP("no /usr/bin/python3 for the other user; skipped");
        // A tight loop, so that it wins the race against the encoder's start when there is one.
        const QString swapper = QStringLiteral(
            "import os, sys\n"
            "while True:\n"
            "    for entry in os.scandir('.'):\n"
            "        name = entry.name\n"
            "        if name.startswith('.quenby-') and name.endswith('.part') and not entry.is_symlink():\n"
            "            try:\n"
            "                os.rename(name, 'stolen')\n"
            "                os.symlink(sys.argv[1], name)\n"
            "                open('swapped', 'w').close()\n"
            "            except OSError:\n"
            "                pass\n");
        attacker.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=") + QString::fromLatin1(user),
                        QStringLiteral("--regid=") + QString::fromLatin1(user),
                        QStringLiteral("--clear-groups"), python, QStringLiteral("-c"), swapper, secret});
        QVERIFY(attacker.waitForStarted());
        const auto stop = qScopeGuard([&] {
            attacker.kill();
            attacker.waitForFinished();
        });

        const QString source = makeFlac(QStringLiteral("race.flac"), {.seconds = 2.0});
        for (int attempt = 0; attempt < 10 && !QFile::exists(folder + QStringLiteral("/swapped"));
             ++attempt) {
            const ConversionResult result = convert(source, folder + QStringLiteral("/race.mp3"));
            if (result.converted())
                QVERIFY(decodeMp3(result.destination).ok);
            else
                QCOMPARE(result.error.kind, ConversionError::Kind::CannotWriteOutput);
            QCOMPARE(readFile(secret), QByteArray("root's own"));
        }
        QVERIFY2(QFile::exists(folder + QStringLiteral("/swapped")), "the other user never swapped the name");
        FileStatus status{};
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        QCOMPARE(status.st_uid, uid_t(0));
    }

    // A run killed mid-file (SIGKILL: nothing of it runs any more) takes its encoder with it, and
    // its temporary file is removed by the next conversion into that folder; one whose owner is
    // alive stays, and neither is ever taken for an MP3.
    void killedRunLeavesNoEncoderAndItsTemporaryFileGoesLater()
    {
        const QString source = makeFlac(QStringLiteral("killed.flac"), {.seconds = 4.0});
        const QString folder = outputFolder(QStringLiteral("killed"));
        const QString pidFile = path(QStringLiteral("standin.pid"));
        QFile::remove(pidFile);
        qputenv("QUENBY_TEST_PID", QFile::encodeName(pidFile));
        // Never reads: the run blocks feeding it until it is killed.
        useStandInEncoder(
            "echo $$ > \"$QUENBY_TEST_PID.new\"; mv \"$QUENBY_TEST_PID.new\" \"$QUENBY_TEST_PID\"; "
            "exec sleep 1000\n");
        const pid_t run = ::fork();
        QVERIFY(run >= 0);
        if (run == 0) {
            convert(source, folder + QStringLiteral("/Song.mp3"), ExistingOutput::Number, false);
            ::_exit(0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 20000);
        const pid_t encoder = readFile(pidFile).trimmed().toInt();
        QVERIFY(encoder > 0);
        const QStringList left = entriesBesides(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.front().startsWith(QLatin1String(".quenby-")) &&
                     left.front().endsWith(QLatin1String(".mp3.part")),
                 qPrintable(left.front()));

        QCOMPARE(::kill(run, SIGKILL), 0);
        QCOMPARE(::waitpid(run, nullptr, 0), run);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(encoder), 20000);

        const Result<std::unique_ptr<TemporaryOutput>> alive = createTemporaryOutput(Path(folder));
        QVERIFY2(alive, qPrintable(alive.reason()));
        const QString aliveName = (*alive)->path().fileName();
        qputenv("PATH", FPath);
        const ConversionResult result = convert(source, folder + QStringLiteral("/Song.mp3"));
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QCOMPARE(result.destination, folder + QStringLiteral("/Song.mp3"));
        QCOMPARE(entriesBesides(folder), (QStringList{aliveName, QStringLiteral("Song.mp3")}));
    }

    // A live temporary file is locked for its whole life: also while it is handed over to the
    // encoder and after the encoder has exited, before it is taken back. A cleaner in another
    // process (another quenby-cli writing into the folder) leaves it alone at every step.
    void liveTemporaryFileIsHeldThroughout()
    {
        const QString folder = outputFolder(QStringLiteral("held"));
        const Result<std::unique_ptr<TemporaryOutput>> created = createTemporaryOutput(Path(folder));
        QVERIFY2(created, qPrintable(created.reason()));
        TemporaryOutput& output = **created;
        const auto cleanInAnotherProcess = [&] {
            const pid_t cleaner = ::fork();
            if (cleaner == 0) {
                removeAbandonedTemporaryOutputs(Path(folder));
                ::_exit(0);
            }
            return cleaner > 0 && ::waitpid(cleaner, nullptr, 0) == cleaner;
        };
        QVERIFY(cleanInAnotherProcess());
        // No encoder holds it: the gap between the encoder's exit and takeBack().
        output.handOver();
        QVERIFY(cleanInAnotherProcess());
        const Result<> taken = output.takeBack();
        QVERIFY2(taken, qPrintable(taken.reason()));
        QVERIFY(cleanInAnotherProcess());
        QCOMPARE(entriesBesides(folder), QStringList{output.path().fileName()});
    }

    // The cleanup removes what it can tell a killed run of this machine left: its temporary file,
    // its probe, and the empty reservation its record says it made. Everything else stays,
    // however it is named.
    void cleanupRemovesOnlyWhatItCanProve()
    {
        const QString folder = outputFolder(QStringLiteral("cleanup"));
        const auto write = [&](const QString& name, const QByteArray& content) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        // A process id other than ours; no process holds these files.
        const QString stem = QString::fromLatin1(makeTemporaryOutputName(1)).chopped(9);
        const QString otherStem = QString::fromLatin1(makeTemporaryOutputName(1)).chopped(9);
        const QString unprovedStem = QString::fromLatin1(makeTemporaryOutputName(1)).chopped(9);
        const QString host = QString::fromLatin1(localHostPart());
        QString foreign = QString::fromLatin1(makeTemporaryOutputName(1));
        foreign.replace(host, host == QLatin1String("00000000") ? QStringLiteral("11111111")
                                                                : QStringLiteral("00000000"));
        write(stem + QStringLiteral(".mp3.part"), "abandoned audio");
        write(stem + QStringLiteral(":.probe"), "");
        write(stem + QStringLiteral(".name"), QByteArray("Song.mp3\0reserved", 17));
        write(QStringLiteral("Song.mp3"), "");
        // A record of a reservation that was then filled by the move: the MP3 stays.
        write(otherStem + QStringLiteral(".name"), QByteArray("Done.mp3\0reserved", 17));
        write(QStringLiteral("Done.mp3"), "the published MP3");
        // A record that never says the reservation was made (a kill between the create and the
        // mark): the empty file made since is the reservation, but one older than the record was
        // not made by the run, which looked first, and may be the user's.
        write(unprovedStem + QStringLiteral(".name"), QByteArray("Mine.mp3\0", 9));
        write(QStringLiteral("Mine.mp3"), "");
        {
            QFile old(folder + QStringLiteral("/Mine.mp3"));
            QVERIFY(old.open(QIODevice::ReadWrite) &&
                    old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                    QFileDevice::FileModificationTime));
        }
        const QString unmarkedStem = QString::fromLatin1(makeTemporaryOutputName(1)).chopped(9);
        write(unmarkedStem + QStringLiteral(".name"), QByteArray("Fresh.mp3\0", 10));
        write(QStringLiteral("Fresh.mp3"), "");
        const QStringList kept{
            foreign, // another machine's: its locks are not seen here
            QStringLiteral(".quenby-1-0123456789abcdef.mp3.part"), // not the form of ours
            QStringLiteral(".quenby-1-x.mp3.part"),
            QStringLiteral("Done.mp3"),
            QStringLiteral("Mine.mp3"),
        };
        for (const QString& name : kept) {
            if (!QFileInfo::exists(folder + u'/' + name))
                write(name, "");
        }
        // A folder and a link with names of ours are no files of ours.
        const QString folderNamed = QString::fromLatin1(makeTemporaryOutputName(1));
        const QString linkNamed = QString::fromLatin1(makeTemporaryOutputName(1));
        QVERIFY(QDir(folder).mkdir(folderNamed));
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), folder + u'/' + linkNamed));

        removeAbandonedTemporaryOutputs(Path(folder));
        QStringList expected = kept + QStringList{folderNamed, linkNamed};
        expected.sort();
        QCOMPARE(entriesBesides(folder), expected);
        QCOMPARE(readFile(folder + QStringLiteral("/Done.mp3")), QByteArray("the published MP3"));
    }

    // Which number a file gets does not depend on which file of the run finishes first: a
    // numbered name is never one that another file of the run wants for itself. And one that
    // would be too long fails before anything is encoded.
    void numberedNames()
    {
        const QString source = makeFlac(QStringLiteral("numbered.flac"), {.seconds = 0.3});
        const QString folder = outputFolder(QStringLiteral("numbered"));
        QFile taken(folder + QStringLiteral("/x.mp3"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("taken");
        taken.close();
        ConversionRequest request;
        request.source = source;
        request.destination = folder + QStringLiteral("/x.mp3");
        request.wantedByOthers = std::make_shared<const QSet<QString>>(QSet<QString>{
            outputNameKey(request.destination), outputNameKey(folder + QStringLiteral("/x (2).mp3"))});
        const ConversionResult result = convertFile(request, {}, CancelRequest());
        QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QCOMPARE(result.destination, folder + QStringLiteral("/x (3).mp3"));

        // 251 bytes, which " (2)" makes 255: still fits; one more byte does not.
        for (const int length : {247, 248}) {
            const QString name = folder + u'/' + QString(length, u'n') + QStringLiteral(".mp3");
            QFile user(name);
            QVERIFY(user.open(QIODevice::WriteOnly));
            user.write("the user's");
            user.close();
            FCallbacks = {};
            const ConversionResult numbered = convert(source, name);
            if (length == 247) {
                QVERIFY2(numbered.converted(), qPrintable(numbered.error.describe()));
                continue;
            }
            QCOMPARE(numbered.error.kind, ConversionError::Kind::NameTooLong);
            QVERIFY(FCallbacks.positions.empty());
        }
    }
};

QTEST_GUILESS_MAIN(TestConversionJob)
#include "TestConversionJob.moc"
