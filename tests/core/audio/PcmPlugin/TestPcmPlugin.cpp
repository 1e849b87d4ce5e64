// The WAV and AIFF plug-in, through the audio library's own calls, on files libsndfile writes:
// it gives what the FLAC plug-in gives for a FLAC file of the same samples.

#include "FileContents.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"

#include <QFile>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Runs audio files through BASS and checks what comes back: the format, the announced length, the
// bytes and the error at the end. Each test writes its files under fresh names in one temporary
// folder, then calls decode(), which opens, drains and frees a stream and returns the results as a
// plain Decoded value. A FLAC file of the same samples serves as the reference for whole files,
// and the uncut file for a cut one. All of this needs BASS initialised and both plug-ins loaded,
// which initTestCase does before the first test.
constexpr DWORD StreamFlags = BASS_UNICODE | BASS_STREAM_DECODE;
// BASS_ChannelGetData returns a DWORD, so its failure value of -1 arrives as the largest unsigned
// number and must be compared in that type.
constexpr DWORD Failed = static_cast<DWORD>(-1);

using Container = TestPcmOptions::Container;

// When opening fails, only opened and openError are filled and the rest keep their defaults.
// errorAfterEnd is the code left by the read that ended the loop, while decodeError is asked of
// the channel itself.
struct Decoded
{
    bool opened = false;
    int openError = BASS_OK;
    BASS_CHANNELINFO info{};
    QWORD length = 0;
    QByteArray audio;
    int errorAfterEnd = BASS_OK;
    int decodeError = BASS_OK;
};

Decoded decode(const QString& path, DWORD flags)
{
    Decoded decoded;
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, StreamFlags | flags);
    decoded.opened = stream != 0;
    // BASS keeps only the code of the latest call on this thread, so it is read before any other
    // call.
    decoded.openError = BASS_ErrorGetCode();
    if (!decoded.opened)
        return decoded;
    BASS_ChannelGetInfo(stream, &decoded.info);
    decoded.length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    std::vector<char> block(7000); // not a whole number of frames of any depth: pieces of any size
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
        // The normal end of a stream also comes back as a failure, told apart by its error code.
        // Stopping at 0 as well keeps a stream that delivers nothing from looping forever.
        if (got == Failed || got == 0)
            break;
        decoded.audio.append(block.data(), got);
    }
    // Taken before the calls below, which would replace the code of the last read.
    decoded.errorAfterEnd = BASS_ErrorGetCode();
    decoded.decodeError = BASS_ChannelGetDecodeError(stream);
    BASS_StreamFree(stream);
    return decoded;
}

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. Bytes beyond the last whole float are dropped: 10 bytes give 2 samples.
std::vector<float> floatsOf(const QByteArray& audio)
{
    std::vector<float> samples(static_cast<size_t>(audio.size()) / sizeof(float));
    std::memcpy(samples.data(), audio.constData(), samples.size() * sizeof(float));
    return samples;
}

// A tone with both ends of the depth's range at its start, so that scaling and sign are seen.
std::vector<std::int32_t> samplesFor(unsigned channels, unsigned bits)
{
    // 16 bits give 32767 and 24 bits give 8388607. 32 bits need their own case because 2^31 does
    // not fit in an int32_t.
    const std::int32_t top = bits == 32 ? INT32_MAX : (std::int32_t{1} << (bits - 1)) - 1;
    std::vector<std::int32_t> samples;
    // In 16-bit stereo the first frame is 32767, -32768. Negating before subtracting 1 stays in
    // range even at 32 bits.
    for (unsigned c = 0; c < channels; ++c)
        samples.push_back(c % 2 == 0 ? top : -top - 1);
    // The second frame holds the smallest steps either side of zero, which show a lost low bit.
    for (unsigned c = 0; c < channels; ++c)
        samples.push_back(c % 2 == 0 ? 1 : -1);
    const std::vector<std::int32_t> tone = testTone(44100, channels, bits, 0.3);
    samples.insert(samples.end(), tone.begin(), tone.end());
    return samples;
}

// A file libsndfile writes in a form the plug-in does not take (float, A-law, ...).
bool writeOtherForm(const QString& path, int format)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // 4410 frames of two channels, a tenth of a second. sf_writef_short counts frames, not single
    // samples.
    std::vector<short> silence(2 * 4410, 1000);
    const bool written = sf_writef_short(file, silence.data(), 4410) == 4410;
    // sf_close comes first in the condition so that the file is closed even when the write fell
    // short.
    return sf_close(file) == 0 && written;
}

} // namespace

class TestPcmPlugin : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir;
    int FFiles = 0;

    // Only makes up a name (f1.wav, f2.flac, ...) and creates no file. The counter runs on across
    // rows and tests, so none of them meets another's file.
    QString newPath(const QString& suffix)
    {
        return FDir.filePath(QStringLiteral("f%1.%2").arg(++FFiles).arg(suffix));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Device 0 is BASS's "no sound" device, so the test needs no sound hardware.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        // As the programs load them: the FLAC plug-in first.
        for (const char* variable : {"QUENBY_FLAC_PLUGIN", "QUENBY_PCM_PLUGIN"}) {
            const QString plugin = qEnvironmentVariable(variable);
            QVERIFY2(!plugin.isEmpty(), variable);
            QVERIFY2(BASS_PluginLoad(plugin.utf16(), BASS_UNICODE) != 0, variable);
        }
    }

    void cleanupTestCase()
    {
        // Handle 0 unloads all plug-ins at once.
        BASS_PluginFree(0);
        BASS_Free();
    }

    void decodesTheSamplesTheFileHolds_data()
    {
        QTest::addColumn<Container>("container");
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<unsigned>("bits");
        QTest::newRow("WAV 16-bit stereo") << Container::Wav << 2u << 16u;
        QTest::newRow("WAV 16-bit mono") << Container::Wav << 1u << 16u;
        QTest::newRow("WAV 24-bit stereo") << Container::Wav << 2u << 24u;
        QTest::newRow("WAV 24-bit mono") << Container::Wav << 1u << 24u;
        // WAV stores 8-bit samples unsigned with 128 as zero, AIFF stores them signed, so the two
        // 8-bit rows cover different conversions.
        QTest::newRow("WAV 8-bit (unsigned) mono") << Container::Wav << 1u << 8u;
        QTest::newRow("WAV 32-bit stereo") << Container::Wav << 2u << 32u;
        QTest::newRow("WAV 6 channels (extensible)") << Container::Wav << 6u << 16u;
        QTest::newRow("AIFF 16-bit stereo") << Container::Aiff << 2u << 16u;
        QTest::newRow("AIFF 24-bit mono") << Container::Aiff << 1u << 24u;
        QTest::newRow("AIFF 8-bit stereo") << Container::Aiff << 2u << 8u;
    }

    // Both output forms equal the FLAC plug-in's for a FLAC file of the same samples, and the float
    // output is the samples themselves (divided by 2^(bits-1)), so 16-bit rounding, mix-down and
    // full resolution follow the FLAC plug-in's rules exactly.
    void decodesTheSamplesTheFileHolds()
    {
        QFETCH(Container, container);
        QFETCH(unsigned, channels);
        QFETCH(unsigned, bits);
        const std::vector<std::int32_t> samples = samplesFor(channels, bits);
        const QString source =
            newPath(container == Container::Wav ? QStringLiteral("wav") : QStringLiteral("aiff"));
        QVERIFY(writeTestPcm(
            source,
            {.container = container, .channels = channels, .bitsPerSample = bits, .samples = samples}));
        const QString flac = newPath(QStringLiteral("flac"));
        QVERIFY(writeTestFlac(flac, {.channels = channels, .bitsPerSample = bits, .samples = samples}));

        for (const DWORD flags : {DWORD{0}, DWORD{BASS_SAMPLE_FLOAT}}) {
            const Decoded got = decode(source, flags);
            const Decoded wanted = decode(flac, flags);
            QVERIFY(got.opened && wanted.opened);
            QCOMPARE(got.info.freq, DWORD{44100});
            QCOMPARE(got.info.chans, wanted.info.chans);
            QCOMPARE(got.info.origres, bits);
            QCOMPARE(got.info.flags, flags);
            // The length announced before decoding must equal the bytes then delivered.
            QCOMPARE(got.length, QWORD(got.audio.size()));
            QCOMPARE(got.errorAfterEnd, BASS_ERROR_ENDED);
            QCOMPARE(got.decodeError, BASS_OK);
            QCOMPARE(got.audio.size(), wanted.audio.size());
            QVERIFY(got.audio == wanted.audio);
        }
        // The comparison below needs one output float per source sample, so files of more channels
        // rest on the match with FLAC above.
        if (channels > 2)
            return;
        const std::vector<float> floats = floatsOf(decode(source, BASS_SAMPLE_FLOAT).audio);
        QCOMPARE(floats.size(), samples.size());
        // At 16 bits, -32768 becomes exactly -1.0 and 32767 becomes 32767/32768. The inner cast
        // rounds to float before scaling: at 32 bits the highest sample rounds up to 2^31 and
        // gives exactly 1.0.
        for (size_t i = 0; i < samples.size(); ++i)
            QCOMPARE(floats[i],
                     static_cast<float>(std::ldexp(static_cast<double>(static_cast<float>(samples[i])),
                                                   1 - static_cast<int>(bits))));
    }

    // A file cut short (a copy that did not finish) gives its audio up to the cut, then a decode
    // error: never a shorter output that looks whole.
    void fileCutShortEndsWithDecodeError_data()
    {
        QTest::addColumn<Container>("container");
        QTest::newRow("WAV") << Container::Wav;
        QTest::newRow("AIFF") << Container::Aiff;
    }
    void fileCutShortEndsWithDecodeError()
    {
        QFETCH(Container, container);
        // The AIFF row is named .wav too, so the suffix does not tell the format.
        const QString whole = newPath(QStringLiteral("wav"));
        QVERIFY(writeTestPcm(whole, {.container = container, .seconds = 1.0}));
        const QByteArray bytes = readFile(whole);
        const QString cut = newPath(QStringLiteral("wav"));
        QVERIFY(writeFile(cut, bytes.left(bytes.size() * 6 / 10)));
        const Decoded clean = decode(whole, 0);
        const Decoded got = decode(cut, 0);
        QVERIFY(got.opened);
        QCOMPARE(got.errorAfterEnd, BASS_ERROR_DECODE);
        QCOMPARE(got.decodeError, BASS_ERROR_DECODE);
        // A strictly shorter output that is also an exact prefix: nothing is padded or altered
        // ahead of the cut.
        QVERIFY(got.audio.size() < clean.audio.size());
        QVERIFY(got.audio == clean.audio.left(got.audio.size()));
    }

    void refusesOtherForms_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("WAV of floats") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        QTest::newRow("WAV of A-law") << (SF_FORMAT_WAV | SF_FORMAT_ALAW);
        QTest::newRow("WAV of IMA ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
        QTest::newRow("AIFF-C of u-law") << (SF_FORMAT_AIFF | SF_FORMAT_ULAW);
        QTest::newRow("AU") << (SF_FORMAT_AU | SF_FORMAT_PCM_16);
        // Format 0 marks the row written as plain text. That text starts with RIFF, so those four
        // letters alone must not be enough to be accepted.
        QTest::newRow("text") << 0;
    }
    void refusesOtherForms()
    {
        QFETCH(int, format);
        const QString path = newPath(QStringLiteral("wav"));
        QVERIFY(format == 0 ? writeFile(path, QByteArray("RIFF but not audio\n").repeated(100))
                            : writeOtherForm(path, format));
        const Decoded got = decode(path, 0);
        QVERIFY(!got.opened);
        // The exact code matters: a file that could not be opened at all would fail with a
        // different one.
        QCOMPARE(got.openError, BASS_ERROR_FILEFORM);
    }
};

QTEST_GUILESS_MAIN(TestPcmPlugin)
#include "TestPcmPlugin.moc"
