// The audio library with the FLAC plug-in, through the library's own calls, on real FLAC files.

#include "FileContents.h"
#include "FlacFixtures.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <random>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// BASS_UNICODE goes with the UTF-16 pointer that openStream passes. BASS_STREAM_DECODE makes a
// stream that is pulled with BASS_ChannelGetData instead of being played.
constexpr DWORD StreamFlags = BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE;
// In bytes: 5000 frames of 16-bit stereo. The row "ends on a block boundary" is built on this
// number, so change both together.
constexpr DWORD Block = 20000;
// BASS_ChannelGetData returns an unsigned count, so its -1 arrives as 0xFFFFFFFF. Compare with
// this before using the result as a length.
constexpr DWORD Failed = static_cast<DWORD>(-1);

// Returns 0 on failure, with the reason in BASS_ErrorGetCode until the next library call on the
// thread. The caller frees the stream with BASS_StreamFree.
HSTREAM openStream(const QString& path)
{
    return BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, StreamFlags);
}

// What pulling a stream block by block, as a conversion does, gave.
struct Pulled
{
    // In the stream's own format: 16-bit integers or floats, depending on the flags it was opened
    // with.
    QByteArray audio;
    // Every pull made while the stream was active returned audio: the stream turned inactive
    // right after the block that carried its last samples.
    bool stoppedRightAfterLastBlock = true;
    // What one more pull gives once the loop is over; Failed is expected.
    DWORD resultAfterEnd = 0;
    // The error of that extra pull: BASS_ERROR_ENDED after a complete file, BASS_ERROR_DECODE
    // after damage.
    int errorAfterEnd = BASS_OK;
    // Asked for separately from the last error. It stays BASS_OK when the file was decoded to its
    // proper end.
    int decodeError = BASS_OK;
    QWORD position = 0;
};

// Pulls until the stream turns inactive. The limit guards against a stream that does not end: it
// is checked before each pull, so the audio can exceed it by up to one block, and the stream is
// then still active, which the caller can check.
Pulled pullToEnd(HSTREAM stream, qsizetype limit = qsizetype{1} << 30)
{
    Pulled pulled;
    std::vector<char> block(Block);
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED && pulled.audio.size() <= limit) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), Block);
        if (got == Failed || got == 0) {
            pulled.stoppedRightAfterLastBlock = false;
            break;
        }
        pulled.audio.append(block.data(), got);
    }
    // The order matters here. The extra pull sets the error, and BASS_ErrorGetCode has to read it
    // before another library call can replace it.
    pulled.resultAfterEnd = BASS_ChannelGetData(stream, block.data(), Block);
    pulled.errorAfterEnd = BASS_ErrorGetCode();
    pulled.decodeError = BASS_ChannelGetDecodeError(stream);
    pulled.position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    return pulled;
}

// Copies with memcpy because the bytes of a QByteArray need not be aligned for qint16. The bytes
// are taken in the machine's own order, and an odd last byte is dropped.
std::vector<qint16> samplesOf(const QByteArray& audio)
{
    std::vector<qint16> samples(static_cast<size_t>(audio.size()) / 2);
    std::memcpy(samples.data(), audio.constData(), samples.size() * 2);
    return samples;
}

// Widening to int before taking the absolute value lets -32768 become 32768, which a qint16 cannot
// hold. Empty audio gives 0.
int peakOf(const QByteArray& audio)
{
    int peak = 0;
    for (const qint16 s : samplesOf(audio))
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// STREAMINFO starts 8 bytes into a plain FLAC file: total samples are the low 4 bits of its byte
// 13 and bytes 14..17, the MD5 signature bytes 18..33.
constexpr int StreamInfo = 8;

// Writes the 36-bit count big-endian and keeps the high half of byte 13, which belongs to the
// sample depth. For 89200 (0x15C70) the low half becomes 0 and the four bytes are 00 01 5C 70. The
// file has to begin with the "fLaC" marker, as a tag in front would shift the offsets.
void setTotalSamples(QByteArray& flac, quint64 total)
{
    // The non-const data() detaches the array, so other copies that share its bytes keep the old
    // total.
    char* info = flac.data() + StreamInfo;
    info[13] = static_cast<char>((info[13] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        info[14 + i] = static_cast<char>(total >> (24 - 8 * i));
}

// What the reference decoder makes of a file: its samples as 16-bit little-endian raw audio.
QByteArray referenceDecode(const QString& path)
{
    // The raw file lies beside the input and stays there. A second call for the same path writes
    // over it, which the -f option allows.
    const QString raw = path + QStringLiteral(".raw");
    QProcess flac;
    flac.start(QStringLiteral("flac"),
               {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("-f"),
                QStringLiteral("--force-raw-format"), QStringLiteral("--endian=little"),
                QStringLiteral("--sign=signed"), QStringLiteral("-o"), raw, path});
    // waitForFinished is also false when the program could not be started, so a missing flac
    // command gives an empty array, just like a failed decode.
    if (!flac.waitForFinished(60000) || flac.exitStatus() != QProcess::NormalExit || flac.exitCode() != 0)
        return {};
    return readFile(raw);
}

// The tags are NUL-terminated strings one after another, closed by an empty one. Each step skips a
// string and its NUL, so "A=1\0B=\0\0" gives two comments. A null pointer gives an empty list.
QList<QByteArray> commentsOf(const char* tags)
{
    QList<QByteArray> comments;
    for (; tags != nullptr && *tags != '\0'; tags += std::strlen(tags) + 1)
        comments.append(tags);
    return comments;
}

// What is added to a file once it has been encoded. None of these may change the decoded audio.
enum class Extra
{
    None,
    Picture,
    Id3Tag,
    Id3v1TagAtEnd,
};

// Records what the library hands to a stream's attachment and how often it is told to let go.
struct Attachment
{
    QByteArray seen;
    int frees = 0;

    // Lambdas without captures convert to the plain function pointers the library takes, so the
    // object travels as the user pointer. It must therefore stay alive at the same address until
    // the stream is freed.
    BASS_STREAM_ATTACHMENT callbacks()
    {
        return {[](void* self, const void* buffer, DWORD length) {
                    static_cast<Attachment*>(self)->seen.append(static_cast<const char*>(buffer), length);
                },
                [](void* self) { ++static_cast<Attachment*>(self)->frees; }, this};
    }
};

} // namespace

// The slots run in the order they are declared and share one initialised library with the plug-in
// loaded. A test that frees either of them has to set it up again before it returns, or the tests
// after it cannot open a stream. The usual path is to write a FLAC file, open it, pull it to the
// end and compare both the audio and the way it ended.
class AudioLibraryTest : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    // Kept after initTestCase because some tests load the plug-in again.
    QString FPluginPath;
    // Raised for each new path, so rows and tests do not meet each other's files: f1.flac, f2.flac
    // and so on.
    int FFileCount = 0;

    // Builds a name only and creates nothing; the row "missing path" relies on that.
    QString newPath(const QString& suffix = QStringLiteral(".flac"))
    {
        return FDir.filePath(QStringLiteral("f%1%2").arg(++FFileCount).arg(suffix));
    }
    // Returns an empty string when the file could not be written, so check it before opening.
    QString writeFlac(const TestFlacOptions& options)
    {
        const QString path = newPath();
        return writeTestFlac(path, options) ? path : QString();
    }
    // Also false when the plug-in is already loaded, since the library then refuses with
    // BASS_ERROR_ALREADY.
    bool loadPlugin() { return BASS_PluginLoad(FPluginPath.utf16(), BASS_UNICODE) != 0; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FPluginPath = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
        QVERIFY2(!FPluginPath.isEmpty(), "QUENBY_FLAC_PLUGIN names the FLAC plug-in");
        QVERIFY(BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0));
        // Device 0 is the "no sound" device, so the tests run on machines without audio hardware.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        QVERIFY(loadPlugin());
    }

    // Freeing plug-in 0 means all plug-ins. BASS_Free then also frees streams that a failed check
    // left open.
    void cleanupTestCase()
    {
        BASS_PluginFree(0);
        BASS_Free();
    }

    void decodesEveryKindOfFlac_data()
    {
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("storeTotal");
        QTest::addColumn<bool>("ogg");
        QTest::addColumn<unsigned>("blockSize");
        QTest::addColumn<Extra>("extra");

        for (const unsigned bits : {4u, 8u, 12u, 16u, 20u, 24u, 32u})
            QTest::addRow("%u bits", bits)
                << 44100u << 2u << bits << 0.5 << true << false << 0u << Extra::None;
        // One to eight channels is the whole range FLAC allows.
        for (unsigned channels = 1; channels <= 8; ++channels)
            QTest::addRow("%u channels", channels)
                << 44100u << channels << 16u << 0.5 << true << false << 0u << Extra::None;
        QTest::newRow("8 channels 24 bits")
            << 48000u << 8u << 24u << 0.5 << true << false << 0u << Extra::None;
        // 655350 Hz is the highest rate FLAC can state.
        for (const unsigned rate : {8000u, 11025u, 96000u, 192000u, 655350u})
            QTest::addRow("%u Hz", rate) << rate << 2u << 16u << 0.2 << true << false << 0u << Extra::None;
        // Without a stored total the length is reported as 0 and the end shows only when the
        // frames run out.
        QTest::newRow("no total sample count")
            << 44100u << 2u << 16u << 0.5 << false << false << 0u << Extra::None;
        // 10000 stereo frames are exactly two blocks: the end is known only by reading ahead.
        QTest::newRow("ends on a block boundary")
            << 10000u << 2u << 16u << 1.0 << true << false << 0u << Extra::None;
        // The stream has to be inactive from the start: a first pull that gave nothing would clear
        // stoppedRightAfterLastBlock.
        QTest::newRow("no audio") << 44100u << 2u << 16u << 0.0 << true << false << 0u << Extra::None;
        QTest::newRow("blocks of 16") << 44100u << 2u << 16u << 0.1 << true << false << 16u << Extra::None;
        QTest::newRow("blocks of 65535")
            << 44100u << 2u << 24u << 2.0 << true << false << 65535u << Extra::None;
        QTest::newRow("ogg") << 44100u << 2u << 16u << 0.5 << true << true << 0u << Extra::None;
        QTest::newRow("ogg mono 24 bits") << 22050u << 1u << 24u << 0.5 << true << true << 0u << Extra::None;
        // Just above 10 million bytes, the picture still fits the 24-bit length of a metadata
        // block, which ends at 16777215.
        QTest::newRow("10 MB picture") << 44100u << 2u << 16u << 0.5 << true << false << 0u << Extra::Picture;
        QTest::newRow("ID3v2 tag in front")
            << 44100u << 2u << 16u << 0.5 << true << false << 0u << Extra::Id3Tag;
        QTest::newRow("ID3v1 tag at the end")
            << 44100u << 2u << 16u << 0.5 << true << false << 0u << Extra::Id3v1TagAtEnd;
    }

    void decodesEveryKindOfFlac()
    {
        QFETCH(unsigned, rate);
        QFETCH(unsigned, channels);
        QFETCH(unsigned, bits);
        QFETCH(double, seconds);
        QFETCH(bool, storeTotal);
        QFETCH(bool, ogg);
        QFETCH(unsigned, blockSize);
        QFETCH(Extra, extra);
        TestFlacOptions options;
        options.sampleRate = rate;
        options.channels = channels;
        options.bitsPerSample = bits;
        options.seconds = seconds;
        options.storeTotalSamples = storeTotal;
        options.ogg = ogg;
        options.blockSize = blockSize;
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        if (extra == Extra::Picture)
            QVERIFY(addPictureBlock(path, 10 * 1024 * 1024));
        if (extra == Extra::Id3Tag)
            QVERIFY(prependId3v2Tag(path, 3000));
        // An ID3v1 tag is 128 bytes, here "TAG" and 125 spaces. Bytes after the last frame must
        // not be taken for a damaged frame.
        if (extra == Extra::Id3v1TagAtEnd)
            QVERIFY(writeFile(path, readFile(path) + "TAG" + QByteArray(125, ' ')));

        const HSTREAM stream = openStream(path);
        QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
        // Mono stays mono; anything wider comes out as stereo.
        const unsigned outChannels = channels == 1 ? 1 : 2;
        // Two bytes for each sample: 0.5 s of 22050 Hz mono is 11025 frames, so 22050 bytes.
        // Rounding keeps a product that falls just under a whole number from losing a frame.
        const qint64 expectedBytes = std::llround(seconds * rate) * outChannels * 2;
        BASS_CHANNELINFO info{};
        QVERIFY(BASS_ChannelGetInfo(stream, &info));
        QCOMPARE(info.freq, rate);
        QCOMPARE(info.chans, outChannels);
        // An unknown length is given as 0, not as an estimate.
        QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(storeTotal ? expectedBytes : 0));

        const Pulled pulled = pullToEnd(stream);
        QCOMPARE(pulled.audio.size(), expectedBytes);
        QVERIFY(pulled.stoppedRightAfterLastBlock);
        // A complete file ends with an ordinary "ended" error on the extra pull while the decode
        // error stays BASS_OK. Damaged files differ in both values.
        QCOMPARE(pulled.resultAfterEnd, Failed);
        QCOMPARE(pulled.errorAfterEnd, BASS_ERROR_ENDED);
        QCOMPARE(pulled.decodeError, BASS_OK);
        QCOMPARE(pulled.position, QWORD(expectedBytes));
        if (expectedBytes > 0) {
            // The tone is at half of full scale on every channel; a mix-down stays at or below it.
            const int peak = peakOf(pulled.audio);
            // The lower bounds catch silence and badly weakened audio; the one for mix-downs is
            // looser because the channel weights lower the level. The row without audio is left
            // out, as its peak is 0.
            QVERIFY2(peak <= 16384 && peak > (channels <= 2 ? 11000 : 4000),
                     qPrintable(QString::number(peak)));
        }
        QVERIFY(BASS_StreamFree(stream));
    }

    void convertsSampleDepths_data()
    {
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<std::vector<qint32>>("input");
        QTest::addColumn<std::vector<qint16>>("expected");
        // Depths below 16 are scaled up; above 16 rounded to nearest, halves upwards, and clamped.
        QTest::newRow("4") << 4u << std::vector<qint32>{7, -8, 1} << std::vector<qint16>{28672, -32768, 4096};
        // Eight bits are scaled by 256: 127 becomes 32512, so positive full scale does not quite
        // reach 32767.
        QTest::newRow("8") << 8u << std::vector<qint32>{127, -128, 1}
                           << std::vector<qint16>{32512, -32768, 256};
        QTest::newRow("12") << 12u << std::vector<qint32>{2047, -2048} << std::vector<qint16>{32752, -32768};
        QTest::newRow("16") << 16u << std::vector<qint32>{32767, -32768, 1, -1}
                            << std::vector<qint16>{32767, -32768, 1, -1};
        // Twenty bits are divided by 16: 8 gives 0.5 and goes up to 1, 7 gives 0, -9 gives -0.56
        // and so -1, and -8 gives -0.5, which goes up to 0. 524287 would round to 32768 and is
        // clamped.
        QTest::newRow("20") << 20u << std::vector<qint32>{524287, -524288, 8, 7, -9, -8}
                            << std::vector<qint16>{32767, -32768, 1, 0, -1, 0};
        // Divided by 256: 128 is exactly a half and goes up, -129 lies just past -0.5 and becomes
        // -1. In 0x123456 the dropped byte 0x56 is below a half, which leaves 0x1234.
        QTest::newRow("24") << 24u << std::vector<qint32>{8388607, -8388608, 128, 127, -129, 0x123456}
                            << std::vector<qint16>{32767, -32768, 1, 0, -1, 0x1234};
        // INT32_MAX checks that adding the rounding half does not overflow 32 bits before the
        // clamp.
        QTest::newRow("32") << 32u << std::vector<qint32>{INT32_MAX, INT32_MIN, 32768, 32767, -32769}
                            << std::vector<qint16>{32767, -32768, 1, 0, -1};
    }

    void convertsSampleDepths()
    {
        QFETCH(unsigned, bits);
        QFETCH(std::vector<qint32>, input);
        QFETCH(std::vector<qint16>, expected);
        TestFlacOptions options;
        // With one channel no mix-down takes part, so input and output samples match one to one.
        options.channels = 1;
        options.bitsPerSample = bits;
        options.samples = input;
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        const Pulled pulled = pullToEnd(stream);
        BASS_StreamFree(stream);
        QCOMPARE(pulled.errorAfterEnd, BASS_ERROR_ENDED);
        QCOMPARE(samplesOf(pulled.audio), expected);
    }

    // A float stream keeps every bit of the source: sample / 2^(bits-1), full scale at -1.0;
    // positions and lengths count bytes of floats, and the stream tells its format and the
    // source's depth.
    void floatStreamsKeepFullResolution_data()
    {
        QTest::addColumn<unsigned>("channels");
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<std::vector<qint32>>("input");
        QTest::newRow("8") << 1u << 8u << std::vector<qint32>{127, -128, 1, -1};
        QTest::newRow("12") << 1u << 12u << std::vector<qint32>{2047, -2048, 5};
        QTest::newRow("16") << 1u << 16u << std::vector<qint32>{32767, -32768, 1, -1};
        // Interleaved samples: three frames of left and right.
        QTest::newRow("24 stereo") << 2u << 24u
                                   << std::vector<qint32>{8388607, -8388608, 1, -1, 0x123456, -7};
        // A float holds 24 bits: a 32-bit sample is rounded once, to the nearest.
        QTest::newRow("32") << 1u << 32u << std::vector<qint32>{INT32_MIN, 0x12345678, 255, -3};
    }
    void floatStreamsKeepFullResolution()
    {
        QFETCH(unsigned, channels);
        QFETCH(unsigned, bits);
        QFETCH(std::vector<qint32>, input);
        TestFlacOptions options;
        options.channels = channels;
        options.bitsPerSample = bits;
        options.samples = input;
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        const HSTREAM stream =
            BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, StreamFlags | BASS_SAMPLE_FLOAT);
        QVERIFY(stream != 0);
        BASS_CHANNELINFO info{};
        QVERIFY(BASS_ChannelGetInfo(stream, &info));
        // Exact equality on purpose: the flags for decoding, asynchronous reading and the UTF-16
        // path are not reported back, only the sample format.
        QCOMPARE(info.flags, BASS_SAMPLE_FLOAT);
        QCOMPARE(info.origres, bits);
        QCOMPARE(info.chans, channels);
        // The input counts the samples of all channels, so this also holds for stereo: six samples
        // are 24 bytes.
        QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(input.size() * sizeof(float)));
        const Pulled pulled = pullToEnd(stream);
        BASS_StreamFree(stream);
        QCOMPARE(pulled.errorAfterEnd, BASS_ERROR_ENDED);
        QCOMPARE(pulled.position, QWORD(input.size() * sizeof(float)));
        // The cast to float is the only step that can round. Scaling by a power of two is exact,
        // so the results can be compared without a tolerance: 127 at 8 bits is 127/128 =
        // 0.9921875, and -32768 at 16 bits is -1.0.
        std::vector<float> expected;
        for (const qint32 sample : input)
            expected.push_back(static_cast<float>(
                std::ldexp(static_cast<double>(static_cast<float>(sample)), 1 - static_cast<int>(bits))));
        std::vector<float> got(static_cast<size_t>(pulled.audio.size()) / sizeof(float));
        std::memcpy(got.data(), pulled.audio.constData(), got.size() * sizeof(float));
        QCOMPARE(got, expected);
    }

    // Asked to keep 16-bit integers, a float stream gives them for a source of 9 to 16 bits, which
    // they hold exactly, and floats for any other: the same samples as a stream opened for that
    // format outright, and the stream tells which it gives.
    void keep16GivesIntegersWhereTheyHoldTheSource_data()
    {
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<bool>("floats");
        QTest::addColumn<std::vector<qint32>>("input");
        // Sixteen bits could hold this source too, but the rule begins at 9 bits, so it stays in
        // floats.
        QTest::newRow("8") << 8u << true << std::vector<qint32>{127, -128, 1, -1};
        QTest::newRow("12") << 12u << false << std::vector<qint32>{2047, -2048, 5};
        QTest::newRow("16") << 16u << false << std::vector<qint32>{32767, -32768, 1, -1};
        QTest::newRow("24") << 24u << true << std::vector<qint32>{8388607, -8388608, 0x123456};
    }
    void keep16GivesIntegersWhereTheyHoldTheSource()
    {
        QFETCH(unsigned, bits);
        QFETCH(bool, floats);
        QFETCH(std::vector<qint32>, input);
        TestFlacOptions options;
        options.channels = 1;
        options.bitsPerSample = bits;
        options.samples = input;
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        // Opens the file with the extra flags, reports the format given and pulls everything. When
        // opening fails, the result is empty and "given" keeps its old value.
        const auto pulledWith = [&](DWORD flags, DWORD& given) {
            const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, StreamFlags | flags);
            BASS_CHANNELINFO info{};
            if (stream == 0 || !BASS_ChannelGetInfo(stream, &info))
                return Pulled{};
            given = info.flags;
            Pulled pulled = pullToEnd(stream);
            BASS_StreamFree(stream);
            return pulled;
        };
        // No format has all bits set, so a stream that did not open fails the comparisons below.
        DWORD kept = ~DWORD{0};
        DWORD plain = ~DWORD{0};
        const Pulled keeping = pulledWith(BASS_SAMPLE_FLOAT | BASS_SAMPLE_KEEP16, kept);
        const Pulled outright = pulledWith(floats ? BASS_SAMPLE_FLOAT : 0, plain);
        QCOMPARE(kept, floats ? BASS_SAMPLE_FLOAT : DWORD{0});
        QCOMPARE(plain, kept);
        QCOMPARE(keeping.errorAfterEnd, BASS_ERROR_ENDED);
        QCOMPARE(keeping.audio, outright.audio);
        // Equal audio alone would also hold for two empty results, so the size is checked as well:
        // three samples are 6 bytes as integers and 12 as floats.
        QCOMPARE(keeping.audio.size(), qsizetype(input.size() * (floats ? sizeof(float) : sizeof(qint16))));
    }

    void downmixKeepsLevelWithoutClipping_data()
    {
        QTest::addColumn<unsigned>("channels");
        // The mix-down starts at three channels; mono and stereo pass straight through.
        for (unsigned channels = 3; channels <= 8; ++channels)
            QTest::addRow("%u channels", channels) << channels;
    }

    // The same signal on every channel comes out at its own level on both sides: the weights of
    // a side add up to one, so nothing can clip.
    void downmixKeepsLevelWithoutClipping()
    {
        QFETCH(unsigned, channels);
        const std::vector<qint32> levels = {16384, -16384, 32767, -32768};
        TestFlacOptions options;
        options.channels = channels;
        // One frame for each level, with the same value on every channel.
        for (const qint32 level : levels)
            options.samples.insert(options.samples.end(), channels, level);
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        const std::vector<qint16> out = samplesOf(pullToEnd(stream).audio);
        BASS_StreamFree(stream);
        QCOMPARE(out.size(), levels.size() * 2);
        // Samples 2n and 2n+1 are the left and right of frame n, so i / 2 finds the level: out[5]
        // belongs to levels[2]. The margin of 2 leaves room for rounding the weights.
        for (size_t i = 0; i < out.size(); ++i)
            QVERIFY2(std::abs(out[i] - levels[i / 2]) <= 2,
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(out[i])));
    }

    // 5.1 in FLAC order FL FR FC LFE BL BR: fronts to their side at full weight, centre to both
    // and surrounds to their side at -3 dB, LFE left out.
    void downmixPlacesEachChannel()
    {
        constexpr int Channels = 6;
        TestFlacOptions options;
        options.channels = Channels;
        // Six frames, each with sound on one channel only, so the output pair at 2 * only shows
        // where that channel goes.
        for (int only = 0; only < Channels; ++only) {
            for (int c = 0; c < Channels; ++c)
                options.samples.push_back(c == only ? 20000 : 0);
        }
        const QString path = writeFlac(options);
        QVERIFY(!path.isEmpty());
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        const std::vector<qint16> out = samplesOf(pullToEnd(stream).audio);
        BASS_StreamFree(stream);
        QCOMPARE(out.size(), size_t{Channels * 2});
        // The other channels are measured against the front level instead of a fixed number. The
        // weights 1, 0.707 and 0.707 are scaled to add up to one, so 20000 comes out near 20000 /
        // 2.414 = 8284 in front and near 5858 for the centre and surrounds.
        const double front = out[0];
        const double side = front / std::sqrt(2.0);
        // Each output is rounded to an integer, so values may be off by up to one.
        auto near = [](double value, double expected) { return std::abs(value - expected) <= 1.0; };
        QVERIFY(front > 5000);
        QCOMPARE(out[1], 0);                               // FL
        QVERIFY(out[2] == 0 && near(out[3], front));       // FR
        QVERIFY(near(out[4], side) && near(out[5], side)); // FC
        QVERIFY(out[6] == 0 && out[7] == 0);               // LFE
        QVERIFY(near(out[8], side) && out[9] == 0);        // BL
        QVERIFY(out[10] == 0 && near(out[11], side));      // BR
    }

    void decodesVariableBlockSizes()
    {
        // The sizes do not line up with the 5000-frame pulls: the first pull takes the blocks of
        // 4096 and 17 and then 887 frames of the third. A decoder has to keep the rest of a block
        // for the next pull.
        const std::vector<unsigned> blocks = {4096, 17, 1152, 65535, 333, 4608, 16};
        unsigned total = 0;
        for (const unsigned b : blocks)
            total += b;
        std::vector<qint16> samples(size_t{total} * 2);
        // Noise makes a lost, repeated or swapped sample show up; the fixed seed gives the same
        // noise on every run.
        std::mt19937 random(7);
        for (qint16& s : samples)
            s = static_cast<qint16>(random());
        const QString path = newPath();
        QVERIFY(writeVariableBlockFlac(path, 44100, 2, blocks, samples));
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        const Pulled pulled = pullToEnd(stream);
        BASS_StreamFree(stream);
        QCOMPARE(pulled.decodeError, BASS_OK);
        QVERIFY(samplesOf(pulled.audio) == samples);
    }

    void refusesWhatItCannotDecode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        // BASS_ERROR_FILEOPEN stands for a path that cannot be read as a regular file,
        // BASS_ERROR_FILEFORM for a file that was read but is not playable FLAC.
        QTest::newRow("missing path") << "missing" << BASS_ERROR_FILEOPEN;
        QTest::newRow("folder") << "folder" << BASS_ERROR_FILEOPEN;
#ifdef Q_OS_UNIX
        // Opening a FIFO for reading normally waits for a writer, so the library has to refuse it
        // without waiting or this row would hang.
        QTest::newRow("FIFO") << "fifo" << BASS_ERROR_FILEOPEN;
#endif
        QTest::newRow("empty file") << "empty" << BASS_ERROR_FILEFORM;
        QTest::newRow("text") << "text" << BASS_ERROR_FILEFORM;
        QTest::newRow("Ogg without FLAC") << "ogg" << BASS_ERROR_FILEFORM;
        QTest::newRow("marker only") << "marker" << BASS_ERROR_FILEFORM;
        QTest::newRow("cut inside STREAMINFO") << "cut" << BASS_ERROR_FILEFORM;
    }

    void refusesWhatItCannotDecode()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        // For "missing" no branch below applies, and the path stays without a file.
        QString path = newPath();
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(FDir.path()).mkdir(QFileInfo(path).fileName()));
        } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, {}));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(path, QByteArray("not audio at all\n").repeated(500)));
        } else if (kind == QLatin1String("ogg")) {
            // The length is given because the literal contains a NUL, where a plain C string would
            // end.
            QVERIFY(writeFile(path, QByteArray("OggS\0\2", 6) + QByteArray(200, '\x01')));
        } else if (kind == QLatin1String("marker")) {
            QVERIFY(writeFile(path, "fLaC"));
        } else if (kind == QLatin1String("cut")) {
            const QString flac = writeFlac({});
            // Twenty bytes are the marker, the 4-byte block header and 12 of the 34 bytes of
            // STREAMINFO.
            QVERIFY(writeFile(path, readFile(flac).left(20)));
        }
        QCOMPARE(openStream(path), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), error);
    }

    void damageEndsStreamWithDecodeError_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("bytes flipped in the audio") << "flip";
        QTest::newRow("file cut short") << "cut";
        QTest::newRow("fewer samples than stated") << "short";
        QTest::newRow("MD5 signature mismatch") << "md5";
    }

    // The audio before the damage comes through unchanged, then the stream ends with a decode
    // error: never a shorter or patched output that looks complete.
    void damageEndsStreamWithDecodeError()
    {
        QFETCH(QString, damage);
        TestFlacOptions options;
        options.seconds = 2.0;
        const QString original = writeFlac(options);
        QVERIFY(!original.isEmpty());
        const HSTREAM clean = openStream(original);
        const QByteArray cleanAudio = pullToEnd(clean).audio;
        BASS_StreamFree(clean);
        // Two seconds at 44100 Hz; each frame is 4 bytes of 16-bit stereo, so 352800 bytes in all.
        const quint64 totalSamples = 88200;
        QCOMPARE(cleanAudio.size(), qsizetype(totalSamples * 4));

        QByteArray flac = readFile(original);
        if (damage == QLatin1String("flip")) {
            // Inverting a byte is sure to change it. The middle of the file lies well inside the
            // audio frames.
            for (qsizetype i = flac.size() / 2; i < flac.size() / 2 + 8; ++i)
                flac[i] = static_cast<char>(~flac[i]);
        } else if (damage == QLatin1String("cut")) {
            flac.truncate(flac.size() * 6 / 10);
        } else if (damage == QLatin1String("short")) {
            // Every frame is intact here; only the stated total reveals that 1000 samples are
            // missing.
            setTotalSamples(flac, totalSamples + 1000);
        } else if (damage == QLatin1String("md5")) {
            // One bit in the sixth byte of the signature. This can show only when all samples have
            // been decoded, so here the whole audio may come through before the error.
            flac[StreamInfo + 18 + 5] = static_cast<char>(flac[StreamInfo + 18 + 5] ^ 0x01);
        }
        const QString path = newPath();
        QVERIFY(writeFile(path, flac));

        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        const Pulled pulled = pullToEnd(stream);
        // Damage must not show as an empty pull while the stream is still active. The stream stops
        // after its last good block, and the extra pull then carries the error.
        QVERIFY(pulled.stoppedRightAfterLastBlock);
        QCOMPARE(pulled.resultAfterEnd, Failed);
        // BASS_ERROR_ENDED at this point would let a conversion take the shortened audio for a
        // complete song.
        QCOMPARE(pulled.errorAfterEnd, BASS_ERROR_DECODE);
        QCOMPARE(pulled.decodeError, BASS_ERROR_DECODE);
        QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
        QVERIFY(pulled.audio.size() <= cleanAudio.size());
        QVERIFY(pulled.audio == cleanAudio.left(pulled.audio.size()));
        QVERIFY(BASS_StreamFree(stream));
    }

    void playsWhatTheReferenceDecoderPlays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("starts at a frame, no metadata") << "frames";
        QTest::newRow("metadata without STREAMINFO") << "no streaminfo";
        // The opposite of the damage test's "fewer samples than stated": frames beyond the stated
        // total are played, not refused.
        QTest::newRow("STREAMINFO total below the frames") << "total below";
        // One more than STREAMINFO's 16-bit block size fields can state, though a frame header
        // can.
        QTest::newRow("a frame of 65536 samples") << "65536";
    }

    // Streams that `flac -d` decodes in full convert in full, sample for sample as it does.
    void playsWhatTheReferenceDecoderPlays()
    {
        QFETCH(QString, kind);
        const QString path = newPath();
        QByteArray expected;
        if (kind == QLatin1String("65536")) {
            const std::vector<unsigned> blocks = {65536, 1000, 65536};
            std::vector<qint16> samples((65536 * 2 + 1000) * 2);
            std::mt19937 random(11);
            for (qint16& s : samples)
                s = static_cast<qint16>(random());
            QVERIFY(writeVariableBlockFlac(path, 44100, 2, blocks, samples));
            // The samples are taken in the machine's byte order and compared with the
            // little-endian output of referenceDecode, so this holds on little-endian machines.
            expected =
                QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
        } else {
            TestFlacOptions options;
            options.seconds = 1.5;
            const QString original = writeFlac(options);
            QVERIFY(!original.isEmpty());
            QVERIFY(addPictureBlock(original, 100)); // metadata beyond STREAMINFO
            // The expected audio is what the library makes of the unchanged file. The comparison
            // with referenceDecode below confirms it independently before the altered file is
            // opened.
            const HSTREAM clean = openStream(original);
            expected = pullToEnd(clean).audio;
            BASS_StreamFree(clean);
            QByteArray flac = readFile(original);
            if (kind == QLatin1String("frames"))
                flac = framesOnly(flac);
            else if (kind == QLatin1String("no streaminfo"))
                flac = withoutStreamInfo(flac);
            else
                setTotalSamples(flac, 44100);
            // An empty array here means that cutting the file apart failed.
            QVERIFY(!flac.isEmpty());
            QVERIFY(writeFile(path, flac));
        }
        // Comparing sizes first makes a missing flac program show as a size of 0.
        QCOMPARE(referenceDecode(path).size(), expected.size());
        QVERIFY(referenceDecode(path) == expected);

        const HSTREAM stream = openStream(path);
        QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
        BASS_CHANNELINFO info{};
        QVERIFY(BASS_ChannelGetInfo(stream, &info));
        // In the rows without STREAMINFO these two values can come only from the frame headers.
        QCOMPARE(info.freq, 44100u);
        QCOMPARE(info.chans, 2u);
        const Pulled pulled = pullToEnd(stream);
        QCOMPARE(pulled.decodeError, BASS_OK);
        QCOMPARE(pulled.errorAfterEnd, BASS_ERROR_ENDED);
        QVERIFY(pulled.stoppedRightAfterLastBlock);
        QCOMPARE(pulled.audio.size(), expected.size());
        QVERIFY(pulled.audio == expected);
        QVERIFY(BASS_StreamFree(stream));
    }

    void readsVorbisCommentsAndPictures_data()
    {
        QTest::addColumn<bool>("ogg");
        QTest::newRow("FLAC") << false;
        QTest::newRow("Ogg FLAC") << true;
    }

    void readsVorbisCommentsAndPictures()
    {
        QFETCH(bool, ogg);
        // ARTIST and artist must stay two entries in file order, and a comment with an empty value
        // must not be dropped.
        const std::vector<QByteArray> comments = {"TITLE=Привет 音楽 \"q\" \\", "ARTIST=A", "artist=B",
                                                  "EMPTY="};
        // The nine bytes include the literal's closing NUL, so reading the picture as a C string
        // would lose a byte.
        TestPicture back{4, "image/jpeg", "back", QByteArray("\xFF\xD8\xFF back", 9)};
        TestPicture front{3, "image/png", "Vorderseite ü", QByteArray(300000, '\x89')};
        const QString path = newPath();
        // The back cover (type 4) is written before the front cover (type 3), so sorting by type
        // would be noticed.
        QVERIFY(writeTaggedFlac(path, ogg, comments, {back, front}));

        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        QCOMPARE(commentsOf(BASS_ChannelGetTags(stream, BASS_TAG_OGG)),
                 QList<QByteArray>(comments.begin(), comments.end()));
        const std::vector<TestPicture> written = {back, front};
        // Pictures are numbered in file order by adding the index to BASS_TAG_FLAC_PICTURE.
        for (DWORD i = 0; i < 2; ++i) {
            const auto* picture = reinterpret_cast<const TAG_FLAC_PICTURE*>(
                BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE + i));
            QVERIFY(picture != nullptr);
            QCOMPARE(picture->apic, DWORD(written[i].type));
            QCOMPARE(QByteArray(picture->mime), written[i].mimeType);
            QCOMPARE(QByteArray(picture->desc), written[i].description);
            QCOMPARE(QByteArray(static_cast<const char*>(picture->data), picture->length), written[i].data);
            // The same record every time, valid while the stream lives.
            QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE + i),
                     reinterpret_cast<const char*>(picture));
        }
        // One past the last picture is "not available", which tells a caller that counts upwards
        // where to stop.
        QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE + 2), nullptr);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
        // Reading tags first must not disturb the decoding, and the tags have to outlast the end
        // of the audio.
        QCOMPARE(pullToEnd(stream).decodeError, BASS_OK);
        QCOMPARE(commentsOf(BASS_ChannelGetTags(stream, BASS_TAG_OGG)).size(), 4);
        QVERIFY(BASS_StreamFree(stream));
        // After the free the handle itself is unknown, so the error differs from that of a live
        // stream without tags, checked next.
        QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_OGG), nullptr);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

        const HSTREAM untagged = openStream(writeFlac({}));
        QCOMPARE(BASS_ChannelGetTags(untagged, BASS_TAG_OGG), nullptr);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
        QCOMPARE(BASS_ChannelGetTags(untagged, BASS_TAG_FLAC_PICTURE), nullptr);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
        BASS_StreamFree(untagged);
    }

    // A picture block whose MIME length runs past the block: the reference decoder skips it by
    // the block's length and plays the file; the metadata reader leaves it out as damaged. The
    // audio decodes whole, without the picture.
    void pictureBlockTheMetadataReaderRefusesLeavesTheAudio()
    {
        const QString path = writeFlac({});
        QByteArray flac = readFile(path);
        QVERIFY(flac.startsWith("fLaC"));
        // The 4-byte marker, the 4-byte block header and the 34 bytes of STREAMINFO: the new block
        // goes in at offset 42.
        const qsizetype streamInfoEnd = 8 + 34;
        // The top bit of a block's first byte marks the last metadata block. It has to move to the
        // inserted block if STREAMINFO carried it, or readers would take the new block for audio
        // frames.
        const bool streamInfoLast = (static_cast<unsigned char>(flac[4]) & 0x80) != 0;
        flac[4] = static_cast<char>(flac[4] & 0x7F);
        QByteArray body;
        // FLAC stores the numbers of a picture block big-endian, highest byte first.
        const auto be32 = [&body](quint32 v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                body.append(static_cast<char>(v >> shift & 0xFF));
        };
        be32(3);
        be32(0xFFFFFF00); // the MIME type's length
        body.append("image/jpeg");
        // Description length, width, height, depth and colour count are 0; the sixth number is the
        // length of the four data bytes that follow.
        for (int i = 0; i < 6; ++i)
            be32(i == 5 ? 4 : 0);
        body.append("abcd");
        QByteArray block;
        // Type 6 is a picture block. Its 24-bit length states the true size of the body, 46 bytes,
        // which is what allows a decoder to skip it.
        block.append(static_cast<char>(6 | (streamInfoLast ? 0x80 : 0)));
        block.append(static_cast<char>(body.size() >> 16)).append(static_cast<char>(body.size() >> 8));
        block.append(static_cast<char>(body.size()));
        flac.insert(streamInfoEnd, block + body);
        QVERIFY(writeFile(path, flac));

        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE), nullptr);
        const auto pulled = pullToEnd(stream);
        QCOMPARE(pulled.decodeError, BASS_OK);
        QVERIFY(pulled.audio.size() > 0);
        QVERIFY(BASS_StreamFree(stream));
    }

    // A comment block libFLAC refuses (its vendor length runs past the block) is left out with
    // the blocks after it, as the tag writer leaves it; the audio decodes whole all the same.
    void damagedCommentBlockLeavesTheAudio()
    {
        const QString path = newPath();
        QVERIFY(writeTaggedFlac(path, false, {"TITLE=x"}, {{3, "image/png", "", QByteArray(100, 'p')}}));
        const HSTREAM intact = openStream(path);
        QVERIFY(intact != 0);
        const QByteArray expected = pullToEnd(intact).audio;
        BASS_StreamFree(intact);
        QByteArray flac = readFile(path);
        // Walks the metadata blocks from behind the marker until the comment block, type 4. Only
        // the low 16 bits of each length are read, so blocks before it must be shorter than 65536
        // bytes, and the loop relies on a comment block being there.
        qsizetype at = 4;
        while ((flac[at] & 0x7F) != 4)
            at += 4 +
                  (static_cast<unsigned char>(flac[at + 2]) << 8 | static_cast<unsigned char>(flac[at + 3]));
        // The vendor length opens the block body as a 32-bit little-endian number, so its fourth
        // byte is the highest. With 0x7F there the length is over two billion bytes.
        flac[at + 4 + 3] = '\x7F';
        QVERIFY(writeFile(path, flac));

        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_OGG), nullptr);
        QCOMPARE(BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE), nullptr);
        const Pulled pulled = pullToEnd(stream);
        QCOMPARE(pulled.decodeError, BASS_OK);
        QVERIFY(pulled.audio == expected);
        QVERIFY(BASS_StreamFree(stream));
    }

    // Deterministic random damage to a small file: every stream opens or is refused, and then
    // ends; one that ends without a decode error gave exactly the original audio.
    void randomDamageNeverCrashesOrHangs_data()
    {
        QTest::addColumn<bool>("ogg");
        QTest::newRow("FLAC") << false;
        QTest::newRow("Ogg FLAC") << true;
    }

    void randomDamageNeverCrashesOrHangs()
    {
        QFETCH(bool, ogg);
        TestFlacOptions options;
        options.seconds = 0.1;
        // Small blocks split the 4410 frames over five FLAC frames, so the damage can hit
        // different ones.
        options.blockSize = 1024;
        options.ogg = ogg;
        const QString original = writeFlac(options);
        QVERIFY(!original.isEmpty());
        const QByteArray source = readFile(original);
        const HSTREAM clean = openStream(original);
        const QByteArray cleanAudio = pullToEnd(clean).audio;
        BASS_StreamFree(clean);

        // The fixed seed repeats the same damage on every run, so the round number printed on
        // failure is enough to reproduce it.
        std::mt19937 random(20261214);
        const QString path = newPath();
        for (int round = 0; round < 400; ++round) {
            QByteArray flac = source;
            // Gives 0 up to below - 1; below must not be 0, as it is the divisor.
            const auto pick = [&](qsizetype below) {
                return static_cast<qsizetype>(random() % static_cast<quint32>(below));
            };
            switch (round % 4) {
            // A new byte can equal the old one, so a round may leave the file unchanged. It must
            // then decode without an error.
            case 0: // a few bytes anywhere
                for (int n = 1 + int(random() % 4); n > 0; --n)
                    flac[pick(flac.size())] = static_cast<char>(random());
                break;
            case 1: // a byte among the headers
                // The first 120 bytes cover the marker and STREAMINFO in the plain file, which
                // random positions would seldom hit.
                flac[pick(std::min<qsizetype>(flac.size(), 120))] = static_cast<char>(random());
                break;
            case 2: // a single bit
                flac[pick(flac.size())] ^= static_cast<char>(1 << (random() % 8));
                break;
            default:
                // The new length is below the old one, so at least one byte is lost; it can also
                // be 0.
                flac.truncate(pick(flac.size()));
                break;
            }
            QVERIFY(writeFile(path, flac));
            const HSTREAM stream = openStream(path);
            if (stream == 0)
                continue;
            // The limit is four times the clean audio, 70560 bytes. A stream that runs past it is
            // still active afterwards and fails the next check instead of holding up the test.
            const Pulled pulled = pullToEnd(stream, cleanAudio.size() * 4);
            QVERIFY2(BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED, qPrintable(QString::number(round)));
            if (pulled.decodeError == BASS_OK)
                QVERIFY2(pulled.audio == cleanAudio, qPrintable(QString::number(round)));
            QVERIFY(BASS_StreamFree(stream));
        }
    }

    void opensUnicodePaths()
    {
        // The last character lies outside the 16-bit range: a surrogate pair in UTF-16 and four
        // bytes in UTF-8.
        const QString path = FDir.filePath(QStringLiteral("Ünïcödé 音楽 \U0001F3B5.flac"));
        QVERIFY(writeTestFlac(path, {}));
        const HSTREAM wide = openStream(path);
        QVERIFY(wide != 0);
        const QByteArray utf8 = path.toUtf8();
        // Without BASS_UNICODE the same path is passed as UTF-8 bytes. Both streams are open on
        // one file at once and must not disturb each other.
        const HSTREAM narrow =
            BASS_StreamCreateFile(BASSFALSE, utf8.constData(), 0, 0, BASS_ASYNCFILE | BASS_STREAM_DECODE);
        QVERIFY(narrow != 0);
        QCOMPARE(pullToEnd(wide).audio.size(), 44100 * 4);
        QCOMPARE(pullToEnd(narrow).audio.size(), 44100 * 4);
        BASS_StreamFree(wide);
        BASS_StreamFree(narrow);
    }

    void attachmentSeesEveryBlockAndIsFreedOnce()
    {
        const QString path = writeFlac({});
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        Attachment attachment;
        const BASS_STREAM_ATTACHMENT callbacks = attachment.callbacks();
        QVERIFY(BASS_ChannelSetAttachment(stream, &callbacks));
        // A stream takes one attachment; the second is refused and the first keeps working, as the
        // checks below show.
        QVERIFY(!BASS_ChannelSetAttachment(stream, &callbacks));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

        // Blocks are whole sample frames: a stereo stream gives 4-byte multiples.
        char small[7];
        // Three bytes cannot hold a 4-byte frame, so nothing is delivered and the stream does not
        // end. Seven bytes hold one frame.
        QCOMPARE(BASS_ChannelGetData(stream, small, 3), DWORD(0));
        QCOMPARE(BASS_ChannelGetData(stream, small, 7), DWORD(4));
        const Pulled pulled = pullToEnd(stream);
        // The attachment sees exactly the bytes the caller got, in the same order and with the
        // small pull included.
        QCOMPARE(attachment.seen, QByteArray(small, 4) + pulled.audio);
        QCOMPARE(pulled.position, QWORD(attachment.seen.size()));
        // Reaching the end does not release the attachment; freeing the stream does.
        QCOMPARE(attachment.frees, 0);

        QVERIFY(BASS_StreamFree(stream));
        QCOMPARE(attachment.frees, 1);
        // The second free finds no such handle, so the free callback must not run again.
        QVERIFY(!BASS_StreamFree(stream));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QCOMPARE(BASS_ChannelGetData(stream, small, 4), Failed);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QCOMPARE(attachment.frees, 1);
    }

    // Hooks run by priority, each on what the one before left, and the attachment (the encoder)
    // and the caller get the changed samples.
    void sampleHooksChangeBlocksBeforeTheAttachmentSeesThem()
    {
        const QString path = writeFlac({});
        const HSTREAM untouched = openStream(path);
        const QByteArray plain = pullToEnd(untouched).audio;
        BASS_StreamFree(untouched);
        const HSTREAM stream = openStream(path);
        QVERIFY(stream != 0);
        // Shared by both hooks through the user pointer: the order they ran in, and the stream
        // they expect to be called for.
        struct Hooks
        {
            QList<int> order;
            HSTREAM channel = 0;
        } hooks;
        hooks.channel = stream;
        // The length counts bytes, so there are length / 2 samples. They are changed in place, and
        // the next hook works on the result.
        const auto halve = [](HDSP, DWORD channel, void* buffer, DWORD length, void* user) {
            auto* self = static_cast<Hooks*>(user);
            self->order.append(1);
            QCOMPARE(channel, self->channel);
            auto* samples = static_cast<std::int16_t*>(buffer);
            for (DWORD i = 0; i < length / 2; ++i)
                samples[i] = static_cast<std::int16_t>(samples[i] / 2);
        };
        const auto negate = [](HDSP, DWORD, void* buffer, DWORD length, void* user) {
            static_cast<Hooks*>(user)->order.append(2);
            auto* samples = static_cast<std::int16_t*>(buffer);
            for (DWORD i = 0; i < length / 2; ++i)
                samples[i] = static_cast<std::int16_t>(-samples[i]);
        };
        // This hook is added first but has the lower priority, so the one added next with 5 runs
        // before it.
        QVERIFY(BASS_ChannelSetDSP(stream, halve, &hooks, 0) != 0);
        QVERIFY(BASS_ChannelSetDSP(stream, negate, &hooks, 5) != 0);
        QCOMPARE(BASS_ChannelSetDSP(stream, nullptr, &hooks, 0), HDSP(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
        Attachment attachment;
        const BASS_STREAM_ATTACHMENT callbacks = attachment.callbacks();
        QVERIFY(BASS_ChannelSetAttachment(stream, &callbacks));

        const QByteArray changed = pullToEnd(stream).audio;
        QCOMPARE(changed.size(), plain.size());
        QCOMPARE(attachment.seen, changed);
        // Only the calls for the first block are compared. This is the check that proves the
        // order, because halving and negating give the same samples either way round: 3 ends as -1
        // in both.
        QCOMPARE(hooks.order.mid(0, 2), (QList<int>{2, 1}));
        const auto* before = reinterpret_cast<const std::int16_t*>(plain.constData());
        const auto* after = reinterpret_cast<const std::int16_t*>(changed.constData());
        // Integer division cuts toward zero: 3 becomes -3 and then -1.
        for (qsizetype i = 0; i < plain.size() / 2; ++i)
            QCOMPARE(after[i], static_cast<std::int16_t>(-before[i] / 2));
        BASS_StreamFree(stream);
        QCOMPARE(BASS_ChannelSetDSP(stream, halve, &hooks, 0), HDSP(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }

    void streamsNeedALoadedPlugin()
    {
        const QString path = writeFlac({});
        // Loading the same plug-in twice is refused, and the copy already loaded stays usable.
        QCOMPARE(BASS_PluginLoad(FPluginPath.utf16(), BASS_UNICODE), HPLUGIN(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        const HSTREAM open = openStream(path);
        QVERIFY(open != 0);

        QVERIFY(BASS_PluginFree(0));
        // Without the plug-in nothing recognises FLAC, so an intact file gives the same error as
        // an unknown format.
        QCOMPARE(openStream(path), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        // A stream opened before keeps decoding: its plug-in stays loaded until it is freed.
        QCOMPARE(pullToEnd(open).audio.size(), 44100 * 4);
        QVERIFY(BASS_StreamFree(open));

        const QString notALibrary = newPath(QStringLiteral(".so"));
        QVERIFY(writeFile(notALibrary, "text"));
        QCOMPARE(BASS_PluginLoad(notALibrary.utf16(), BASS_UNICODE), HPLUGIN(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
        // The plug-in has to be back for the tests that follow. The stream opened next is left
        // open and is freed with the library in the next test.
        QVERIFY(loadPlugin());
        QVERIFY(openStream(path) != 0);
    }

    void streamsNeedAnInitialisedLibrary()
    {
        const QString path = writeFlac({});
        // A second start is refused and leaves the running library as it was: the stream below
        // still opens.
        QVERIFY(!BASS_Init(0, 44100, 0, nullptr, nullptr));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        const HSTREAM open = openStream(path);
        Attachment attachment;
        const BASS_STREAM_ATTACHMENT callbacks = attachment.callbacks();
        QVERIFY(BASS_ChannelSetAttachment(open, &callbacks));

        // Closing the library frees what is still open.
        QVERIFY(BASS_Free());
        // The attachment is a local object, so the library has to let go of it here, before the
        // test returns.
        QCOMPARE(attachment.frees, 1);
        // A freed handle also counts as stopped; only the error code tells it from a stream that
        // has played to its end.
        QCOMPARE(BASS_ChannelIsActive(open), BASS_ACTIVE_STOPPED);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QCOMPARE(openStream(path), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
        QVERIFY(!BASS_Free());

        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        // Starting the library again does not bring the plug-ins back: the file is refused until
        // the plug-in is loaded once more.
        QCOMPARE(openStream(path), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        QVERIFY(loadPlugin());
        QVERIFY(openStream(path) != 0);
    }

    void lastErrorBelongsToItsThread()
    {
        // Handle 0 is not a stream, so this leaves a known error on the main thread.
        QVERIFY(!BASS_StreamFree(0));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        // Differs from BASS_OK, so the check fails if the thread did not store its result.
        int otherThread = -2;
        // A new thread must start at BASS_OK and not see the main thread's error. Its own library
        // call must not touch the main thread's code either, and join() makes sure both steps are
        // over before the comparison.
        std::thread([&] {
            otherThread = BASS_ErrorGetCode();
            BASS_SetConfig(12345, 0);
        }).join();
        QCOMPARE(otherThread, BASS_OK);
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
};

QTEST_GUILESS_MAIN(AudioLibraryTest)
#include "TestAudioLibrary.moc"
