/*
 * Writes FLAC, WAV and AIFF fixtures and measures MP3 files by decoding them to a temporary WAV.
 * Samples are signed integers at the file's own depth, interleaved by channel, and come from the
 * options or else from a tone. writeTestPcm takes that tone from testTone, while writeTestFlac
 * computes the same formula chunk by chunk, so a change to one must be made in the other. Each
 * writer stops at the first failure and may leave a partial file behind.
 */
#include "TestAudio.h"

#include <FLAC/stream_encoder.h>
#include <sndfile.h>
#include <taglib/aifffile.h>
#include <taglib/infotag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// Each channel gets its own pitch, 440 Hz for the first and 110 Hz more for each one after it, so
// swapped or mixed channels can be told apart.
std::vector<std::int32_t> testTone(unsigned sampleRate, unsigned channels, unsigned bitsPerSample,
                                   double seconds)
{
    // Two to the power of bits minus 2 is half of full scale: 16384 of 32768 at 16 bits.
    const double amplitude = std::ldexp(1.0, static_cast<int>(bitsPerSample) - 2);
    // Rounded rather than truncated, so a product just under a whole number does not lose a frame.
    const auto frames = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<std::int32_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / sampleRate;
            samples[i * channels + c] = static_cast<std::int32_t>(
                amplitude * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * t));
        }
    return samples;
}

namespace {

int pcmSubformat(const TestPcmOptions& options)
{
    switch (options.bitsPerSample) {
    case 8:
        return options.container == TestPcmOptions::Container::Wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    case 24:
        return SF_FORMAT_PCM_24;
    case 32:
        return SF_FORMAT_PCM_32;
    // Covers 16 and any depth not listed above.
    default:
        return SF_FORMAT_PCM_16;
    }
}

// Reopens the finished file with TagLib, so it must run after libsndfile has closed it. A key that
// occurs more than once collects its values in order.
bool writePcmTags(const QString& path, const TestPcmOptions& options)
{
    TagLib::PropertyMap properties;
    for (const auto& [key, value] : options.tags)
        properties[TagLib::String(key.toStdString(), TagLib::String::UTF8)].append(
            TagLib::String(value.toStdString(), TagLib::String::UTF8));
    const QByteArray native = QFile::encodeName(path);
    if (options.container == TestPcmOptions::Container::Wav) {
        TagLib::RIFF::WAV::File file(native.constData());
        file.InfoTag()->setProperties(properties);
        // The Info flag limits the save to the INFO chunk, so no ID3v2 chunk is written.
        return file.save(TagLib::RIFF::WAV::File::Info);
    }
    TagLib::RIFF::AIFF::File file(native.constData());
    file.tag()->setProperties(properties);
    return file.save();
}

} // namespace

bool writeTestPcm(const QString& path, const TestPcmOptions& options)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(options.sampleRate);
    info.channels = static_cast<int>(options.channels);
    info.format = (options.container == TestPcmOptions::Container::Wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF) |
                  pcmSubformat(options);
    const std::vector<std::int32_t> samples =
        options.samples.empty()
            ? testTone(options.sampleRate, options.channels, options.bitsPerSample, options.seconds)
            : options.samples;
    // libsndfile takes every depth at the top of 32 bits.
    std::vector<int> top(samples.size());
    // At 16 bits the shift is 16, so 16384 becomes 1073741824; at 32 bits it is 0. Going through
    // unsigned shifts negative samples as plain bits: -1 becomes 0xFFFF0000.
    for (size_t i = 0; i < samples.size(); ++i)
        top[i] = static_cast<int>(static_cast<std::uint32_t>(samples[i]) << (32 - options.bitsPerSample));
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* file = sf_open(native.constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / options.channels);
    // Counts frames, not single samples, in both its argument and its result.
    const bool written = sf_writef_int(file, top.data(), frames) == frames;
    // sf_close stands first in the condition so the file is closed even after a short write.
    if (sf_close(file) != 0 || !written)
        return false;
    return options.tags.isEmpty() || writePcmTags(path, options);
}

bool writeTestFlac(const QString& path, const TestFlacOptions& options)
{
    // The deleter frees the encoder on every return path below.
    std::unique_ptr<FLAC__StreamEncoder, decltype(&FLAC__stream_encoder_delete)> encoder(
        FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);
    if (!encoder)
        return false;
    const auto total = options.samples.empty()
                           ? static_cast<FLAC__uint64>(std::llround(options.seconds * options.sampleRate))
                           : static_cast<FLAC__uint64>(options.samples.size() / options.channels);
    FLAC__StreamEncoder* e = encoder.get();
    // The setters take effect only before the init call. Their results are not checked here; a
    // setting libFLAC cannot accept shows up in the init status.
    FLAC__stream_encoder_set_channels(e, options.channels);
    FLAC__stream_encoder_set_bits_per_sample(e, options.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(e, options.sampleRate);
    FLAC__stream_encoder_set_compression_level(e, 5);
    // With the subset on, init would refuse some settings, such as blocks of more than 4608
    // samples at 44.1 kHz.
    FLAC__stream_encoder_set_streamable_subset(e, false);
    if (options.blockSize != 0)
        FLAC__stream_encoder_set_blocksize(e, options.blockSize);
    if (options.storeTotalSamples)
        FLAC__stream_encoder_set_total_samples_estimate(e, total);
    // Without an estimate libFLAC still fills in the total when it rewrites STREAMINFO at the end;
    // turning MD5 off does not stop that, so the length is cleared by hand below.
    const QByteArray native = QFile::encodeName(path);
    const FLAC__StreamEncoderInitStatus status =
        options.ogg ? FLAC__stream_encoder_init_ogg_file(e, native.constData(), nullptr, nullptr)
                    : FLAC__stream_encoder_init_file(e, native.constData(), nullptr, nullptr);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    const double amplitude = std::ldexp(1.0, static_cast<int>(options.bitsPerSample) - 2);
    constexpr FLAC__uint64 Chunk = 4096;
    std::vector<FLAC__int32> samples(Chunk * options.channels);
    // done and total count frames. A second at 44.1 kHz takes ten chunks of 4096 and a last one of
    // 3140.
    for (FLAC__uint64 done = 0; done < total;) {
        const FLAC__uint64 n = std::min(Chunk, total - done);
        if (!options.samples.empty()) {
            if (!FLAC__stream_encoder_process_interleaved(e, options.samples.data() + done * options.channels,
                                                          static_cast<uint32_t>(n)))
                return false;
            done += n;
            continue;
        }
        for (FLAC__uint64 i = 0; i < n; ++i) {
            for (unsigned c = 0; c < options.channels; ++c) {
                // Time runs from the start of the file, not of the chunk, so the sine has no jump
                // where chunks meet.
                const double t = static_cast<double>(done + i) / options.sampleRate;
                samples[i * options.channels + c] = static_cast<FLAC__int32>(
                    amplitude * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * t));
            }
        }
        if (!FLAC__stream_encoder_process_interleaved(e, samples.data(), static_cast<uint32_t>(n)))
            return false;
        done += n;
    }
    // Flushes the last block and rewrites STREAMINFO, so it must come before the header is read
    // back and patched.
    if (!FLAC__stream_encoder_finish(e))
        return false;
    // Ogg output returns here as written, since the offsets below hold only for a file that starts
    // with the native marker.
    if (options.storeTotalSamples || options.ogg)
        return true;

    // Clear the 36-bit total-samples field of STREAMINFO (and its MD5, which then means "unset").
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // 42 bytes are the 4-byte marker, the 4-byte block header and the 34 bytes of STREAMINFO.
    QByteArray head = file.read(42);
    if (head.size() < 42 || !head.startsWith("fLaC"))
        return false;
    // STREAMINFO data starts at 8; total samples occupy the low 4 bits of byte 21 and bytes 22..25.
    head[8 + 13] = static_cast<char>(head[8 + 13] & 0xF0);
    // The mask above keeps the upper half of byte 21, which belongs to the bits-per-sample field;
    // these four bytes are the rest of the total.
    for (int i = 8 + 14; i < 8 + 18; ++i)
        head[i] = 0;
    for (int i = 8 + 18; i < 8 + 34; ++i)
        head[i] = 0;
    // Reading moved the position to 42; without the seek the header would be written over the
    // audio that follows.
    file.seek(0);
    return file.write(head) == head.size();
}

// ok is set last, so any failure returns it false, possibly with channels and sampleRate already
// filled in. The decoded WAV goes away with the temporary folder on return.
DecodedMp3 decodeMp3(const QString& path)
{
    DecodedMp3 result;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("decoded.wav"));
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--decode"), path, wav});
    if (!lame.waitForFinished(120000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0)
        return result;
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray header = file.read(44);
    if (header.size() < 44 || !header.startsWith("RIFF"))
        return result;
    // WAV fields are little-endian, and uchar keeps bytes above 0x7F from turning negative: 44 AC
    // 00 00 (hex) reads as 44100.
    auto le16 = [&](int at) { return int(uchar(header[at])) | int(uchar(header[at + 1])) << 8; };
    auto le32 = [&](int at) { return qint64(le16(at)) | qint64(le16(at + 2)) << 16; };
    result.channels = le16(22);
    result.sampleRate = static_cast<int>(le32(24));
    const int bytesPerFrame = le16(32);
    // lame writes a data size of the whole remainder; take the file size, which is always right.
    const qint64 dataBytes = file.size() - 44;
    if (result.sampleRate <= 0 || bytesPerFrame <= 0)
        return result;
    // Whole frames only: 176400 data bytes at 4 bytes a frame are 44100 frames, one second at 44.1
    // kHz. The check above rules out a division by zero.
    result.seconds = static_cast<double>(dataBytes / bytesPerFrame) / result.sampleRate;
    result.ok = true;
    return result;
}
