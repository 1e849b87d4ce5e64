// The encoder in the process writes the very MP3 the `lame` program writes: the same frames and
// the same LAME/Info frame, for every setting, rate, depth and channel count.

#include "FileContents.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/ConversionJob.h"
#include "encoding/EncoderMp3/Mp3EncoderStart.h"
#include "encoding/Sonvale.LAME/Sonvale.LAME.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

// Lets the test tables carry the settings as a column of their own.
Q_DECLARE_METATYPE(EncoderSettings)

namespace {

// Where two files first differ, and how many bytes differ, for a failure message.
QString difference(const QByteArray& got, const QByteArray& expected)
{
    // Stays -1 when the contents are equal.
    qsizetype first = -1;
    qsizetype count = 0;
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
        // Positions past the end of the shorter array count as differences. With 100 and 103 bytes
        // that agree as far as both go, 3 differ and the first is at 100.
        if (i >= got.size() || i >= expected.size() || got[i] != expected[i]) {
            if (first < 0)
                first = i;
            ++count;
        }
    }
    return QStringLiteral("%1 and %2 bytes; %3 differ, the first at %4")
        .arg(got.size())
        .arg(expected.size())
        .arg(count)
        .arg(first);
}

struct ExitRecord
{
    // Stays false until the callback has run, which tells an exit that was not reported from one
    // that was reported as unclean.
    bool known = false;
    BASS_ENCODE_EXIT exit{};
};

// Copies the whole structure, since the test reads it only after the callback has returned.
void recordExit(HENCODE, const BASS_ENCODE_EXIT* exit, void* user)
{
    auto* record = static_cast<ExitRecord*>(user);
    record->known = true;
    record->exit = *exit;
}

} // namespace

// The `lame` program, run by a shell, gives the reference for full resolution. Against it stand
// the two engines of `convertFile`, and `startMp3Encoder` is then called directly and compared
// with the program engine. The helpers return the bytes of the finished MP3, or an empty array
// after a warning, so a test has to rule out an empty reference before it compares. BASS and its
// FLAC plugin are loaded once for all tests.
class TestMp3Encoder : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    // Numbers the files of all helpers, so that a result is read from a file which no earlier row
    // has written.
    int FCount = 0;

    QString path(const QString& name) const { return FDir.filePath(name); }

    // `flac -dc SOURCE | lame OPTIONS - OUT`, the pipe that full resolution must equal.
    QByteArray encodeThroughPipe(const QString& source, const QString& options)
    {
        const QString out = path(QStringLiteral("pipe-%1.mp3").arg(++FCount));
        QProcess shell;
        // The `sh` after the script becomes `$0`, so source, options and output are `$1` to `$3`.
        // `$2` stands unquoted on purpose: the shell must break `-V 5` into two arguments, while
        // the paths must stay whole.
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("flac -dcs \"$1\" | lame $2 - \"$3\""),
                     QStringLiteral("sh"), source, options, out});
        // A shell that does not start, or is not done within a minute, fails here as well. The
        // exit code is that of `lame`, the last command of the pipe.
        if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit ||
            shell.exitCode() != 0) {
            qWarning() << shell.readAllStandardError();
            return {};
        }
        return readFile(out);
    }

    ConversionResult convert(const QString& source, const QString& destination,
                             const EncoderSettings& settings, EncoderEngine engine, bool fullResolution)
    {
        ConversionRequest request{.source = source, .destination = destination};
        request.encoder = settings;
        request.engine = engine;
        request.fullResolution = fullResolution;
        // Nothing here triggers this request, so the conversion is left to run to its end.
        const CancelRequest cancel;
        return convertFile(request, {}, cancel);
    }

    // Takes the way of a real conversion job, from source file to destination, with the engine
    // chosen by the caller.
    QByteArray encode(const QString& source, const EncoderSettings& settings, EncoderEngine engine,
                      bool fullResolution)
    {
        const QString out = path(QStringLiteral("job-%1.mp3").arg(++FCount));
        const ConversionResult result = convert(source, out, settings, engine, fullResolution);
        if (!result.converted()) {
            qWarning() << result.error.describe();
            return {};
        }
        return readFile(out);
    }

    // The MP3 that the typed entry writes of source, pulled block by block as the conversion pulls
    // it; empty, with the reason, when the encoder does not end cleanly.
    QByteArray encodeInProcess(const QString& source, const EncoderSettings& settings, bool fullResolution)
    {
        // A decoding stream plays nothing; its samples move only when they are asked for. Without
        // the float flag BASS delivers 16-bit samples, even from a 24-bit source.
        const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, source.utf16(), 0, 0,
                                                     BASS_UNICODE | BASS_STREAM_DECODE |
                                                         (fullResolution ? BASS_SAMPLE_FLOAT : 0));
        const QString out = path(QStringLiteral("entry-%1.mp3").arg(++FCount));
        const int output =
            ::open(QFile::encodeName(out).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ExitRecord record;
        // A stream or file that did not open leaves the encoder at 0; no exit is then recorded,
        // and the check further down reports the failure.
        const HENCODE encoder = stream != 0 && output >= 0 ? startMp3Encoder(stream, settings, output) : 0;
        if (encoder != 0) {
            // Set before the first block is pulled, so that the encoder cannot end unnoticed.
            BASS_Encode_SetExitNotify(encoder, recordExit, &record);
            // 20000 bytes hold whole stereo frames in both formats: 5000 of 16 bits or 2500 of
            // float.
            std::vector<char> block(20000);
            // The loop needs no body, as pulling a block is what feeds the encoder attached to the
            // stream. BASS returns -1 once the stream has ended, or on an error.
            while (BASS_ChannelGetData(stream, block.data(), DWORD(block.size())) != DWORD(-1)) {
            }
        }
        // The stream goes first, while the descriptor is still open. It must also be gone before
        // this function returns, because the callback holds the address of the local record.
        BASS_StreamFree(stream);
        if (output >= 0)
            ::close(output);
        if (!record.known || !record.exit.cleanExit) {
            qWarning() << "encoder" << encoder << record.exit.lastErrorLine;
            return {};
        }
        return readFile(out);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Device 0 is the one without sound, which is enough for decoding and needs no audio
        // hardware.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        // The environment names the plugin file. BASS needs it to open the FLAC sources, so a
        // failure to load it stops the tests here and shows the path.
        const QByteArray plugin = qgetenv("QUENBY_FLAC_PLUGIN");
        QVERIFY2(BASS_PluginLoad(plugin.constData(), 0) != 0, plugin.constData());
    }
    void cleanupTestCase() { BASS_Free(); }

    // Each row a source and settings; both encoders, fed the source's full resolution, must write
    // what the pipe writes.
    void matchesTheLameProgram_data()
    {
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<EncoderSettings>("settings");

        // The number is a quality level for VBR and a bitrate in kbps for the other two modes.
        const std::vector<std::pair<const char*, EncoderSettings>> modes = {
            {"V0", {bmVBR, 0, false}},
            {"V5", {bmVBR, 5, false}},
            {"V9", {bmVBR, 9, false}},
            {"CBR 32", {bmCBR, 32, false}},
            {"CBR 128", {bmCBR, 128, false}},
            {"CBR 320", {bmCBR, 320, false}},
            {"ABR 160", {bmABR, 160, false}},
            {"CBR 320 high quality", {bmCBR, 320, true}},
            {"V2 high quality", {bmVBR, 2, true}},
        };
        // Every mode, on a 24-bit stereo source and on a 16-bit mono one at a lower rate.
        for (const auto& [name, settings] : modes) {
            // The two sources differ in depth, channels and rate at once. Some pairs ask for more
            // than the format offers: 320 kbps at 22.05 kHz is above the 160 of MPEG-2, and the
            // encoders must still settle it alike.
            QTest::addRow("stereo 24-bit 44.1k %s", name) << 2u << 24u << 44100u << settings;
            QTest::addRow("mono 16-bit 22.05k %s", name) << 1u << 16u << 22050u << settings;
        }
        // Every rate (MPEG-1, 2 and 2.5, and one LAME resamples), mono and stereo.
        for (const unsigned rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 96000u}) {
            QTest::addRow("mono 16-bit %u V5", rate) << 1u << 16u << rate << EncoderSettings{bmVBR, 5, false};
            QTest::addRow("stereo 24-bit %u CBR 128", rate)
                << 2u << 24u << rate << EncoderSettings{bmCBR, 128, false};
        }
        // Every depth, whole bytes and not.
        for (const unsigned bits : {8u, 12u, 16u, 20u, 24u, 32u}) {
            QTest::addRow("stereo %u-bit V5", bits)
                << 2u << bits << 44100u << EncoderSettings{bmVBR, 5, false};
            QTest::addRow("mono %u-bit CBR 128", bits)
                << 1u << bits << 48000u << EncoderSettings{bmCBR, 128, false};
        }
    }
    void matchesTheLameProgram()
    {
        QFETCH(unsigned, channels);
        QFETCH(unsigned, bits);
        QFETCH(unsigned, rate);
        QFETCH(EncoderSettings, settings);
        const QString source = path(QStringLiteral("source-%1.flac").arg(++FCount));
        QVERIFY(writeTestFlac(
            source, {.sampleRate = rate, .channels = channels, .bitsPerSample = bits, .seconds = 0.7}));

        const QByteArray expected = encodeThroughPipe(source, lameEncodingOptions(settings));
        // A failed encoding also comes back empty, so without this check two failures would pass
        // as equal files.
        QVERIFY(!expected.isEmpty());
        const QByteArray library = encode(source, settings, EncoderEngine::Library, true);
        // The message gives sizes and the first differing position, which says more than a dump of
        // binary data.
        QVERIFY2(library == expected,
                 qPrintable(QStringLiteral("library: ") + difference(library, expected)));
        const QByteArray program = encode(source, settings, EncoderEngine::Program, true);
        QVERIFY2(program == expected,
                 qPrintable(QStringLiteral("program: ") + difference(program, expected)));
    }

    // Without full resolution both encoders get the same 16-bit samples, and still agree.
    void sixteenBitStreamsAgree()
    {
        const QString source = path(QStringLiteral("deep.flac"));
        // The source needs more than 16 bits, or the reduction would have nothing to take away.
        QVERIFY(writeTestFlac(source, {.bitsPerSample = 24, .seconds = 0.7}));
        const EncoderSettings settings{bmVBR, 5, false};
        const QByteArray program = encode(source, settings, EncoderEngine::Program, false);
        QVERIFY(!program.isEmpty());
        QCOMPARE(encode(source, settings, EncoderEngine::Library, false), program);
        // Shows that the flag reaches the encoder: if both resolutions gave the same bytes, the
        // agreement above would say nothing about the 16-bit path.
        QVERIFY(program != encode(source, settings, EncoderEngine::Library, true));
    }

    // Each setting, through the typed entry and through the `lame` program, with the source's full
    // resolution and with 16-bit samples: the same bytes. Values beyond what LAME has are held to
    // it by the same rules (a bitrate between the table's, an average above 320, bits per second).
    void everySettingMatchesTheProgram_data()
    {
        QTest::addColumn<EncoderSettings>("settings");
        QTest::addColumn<bool>("fullResolution");

        std::vector<std::pair<QString, EncoderSettings>> settings;
        for (int quality = 0; quality <= 9; ++quality)
            settings.emplace_back(QStringLiteral("V%1").arg(quality), EncoderSettings{bmVBR, quality, false});
        // 100 lies between the table's 96 and 112.
        for (const int kbps : {8, 32, 64, 100, 128, 192, 320})
            settings.emplace_back(QStringLiteral("CBR %1").arg(kbps), EncoderSettings{bmCBR, kbps, false});
        for (const int kbps : {8, 96, 160, 320, 400, 128000})
            settings.emplace_back(QStringLiteral("ABR %1").arg(kbps), EncoderSettings{bmABR, kbps, false});
        // Walks over a copy, since appending to the vector may move its elements and invalidate
        // the loop's iterators. The pair is taken by value too, so that the setting can be changed
        // before it is added.
        for (auto [name, setting] : std::vector<std::pair<QString, EncoderSettings>>(settings)) {
            // The value is compared whatever the mode. That picks V0, V5, CBR 64, CBR 320, ABR 160
            // and ABR 320, so 23 settings become 29 and give 58 rows.
            if (setting.value == 0 || setting.value == 5 || setting.value == 64 || setting.value == 160 ||
                setting.value == 320) {
                setting.highQuality = true;
                settings.emplace_back(name + QStringLiteral(" high quality"), setting);
            }
        }
        for (const auto& [name, setting] : settings) {
            QTest::addRow("%s, full resolution", qPrintable(name)) << setting << true;
            QTest::addRow("%s, 16 bits", qPrintable(name)) << setting << false;
        }
    }
    void everySettingMatchesTheProgram()
    {
        QFETCH(EncoderSettings, settings);
        QFETCH(bool, fullResolution);
        const QString source = path(QStringLiteral("every-setting.flac"));
        // The first row writes the source and the later ones reuse it; the folder lasts as long as
        // the test object.
        if (!QFileInfo::exists(source))
            QVERIFY(writeTestFlac(source, {.bitsPerSample = 24, .seconds = 0.5}));

        const QByteArray program = encode(source, settings, EncoderEngine::Program, fullResolution);
        QVERIFY(!program.isEmpty());
        // Goes straight to the typed entry and past `convertFile`, whereas the reference comes
        // from a whole conversion job.
        const QByteArray library = encodeInProcess(source, settings, fullResolution);
        QVERIFY2(library == program, qPrintable(difference(library, program)));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<bool>("knownStream");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("error");
        QTest::newRow("no output") << true << -1 << BASS_ERROR_ILLPARAM;
        // Descriptor 1 is a valid number, so the stream handle is the only thing left to refuse.
        QTest::newRow("unknown stream") << false << 1 << BASS_ERROR_HANDLE;
    }
    void refusesBadArguments()
    {
        QFETCH(bool, knownStream);
        QFETCH(int, output);
        QFETCH(int, error);
        const QString source = path(QStringLiteral("arguments.flac"));
        QVERIFY(writeTestFlac(source, {.seconds = 0.1}));
        const HSTREAM stream =
            BASS_StreamCreateFile(BASSFALSE, source.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
        QVERIFY(stream != 0);
        QCOMPARE(startMp3Encoder(knownStream ? stream : stream + 1000, EncoderSettings{}, output),
                 HENCODE(0));
        // Has to come before any other BASS call, as the code always belongs to the latest one.
        // The stream is freed afterwards, which also shows that the refused start left it in
        // place.
        QCOMPARE(BASS_ErrorGetCode(), error);
        QVERIFY(BASS_StreamFree(stream));
    }

    // One encoder per stream, whichever kind: a second start is refused and the first goes on.
    void secondEncoderIsRefused()
    {
        const QString source = path(QStringLiteral("twice.flac"));
        QVERIFY(writeTestFlac(source, {.seconds = 0.1}));
        const HSTREAM stream =
            BASS_StreamCreateFile(BASSFALSE, source.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
        const int output = ::open(QFile::encodeName(path(QStringLiteral("twice.mp3"))).constData(),
                                  O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(stream != 0 && output >= 0);
        QVERIFY(startMp3Encoder(stream, EncoderSettings{}, output) != 0);
        // Same stream, same settings and same descriptor: only the encoder already there can be
        // the reason for the refusal.
        QCOMPARE(startMp3Encoder(stream, EncoderSettings{}, output), HENCODE(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        // Given the stream instead of an encoder handle, the call reports on what is attached to
        // it, and so on the first encoder.
        QCOMPARE(BASS_Encode_IsActive(stream), BASS_ACTIVE_PLAYING);
        // No data was pulled, so the encoder is still running when its stream is freed; the
        // descriptor is closed only after that.
        QVERIFY(BASS_StreamFree(stream));
        ::close(output);
    }
};

QTEST_GUILESS_MAIN(TestMp3Encoder)
#include "TestMp3Encoder.moc"
