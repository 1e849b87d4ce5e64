/*
 * Decodes an integer WAV or AIFF file block by block through libsndfile and hands it out as a byte
 * stream. open checks the file and passes both handles to the decoder, which owns them from then
 * on. read draws on pending samples and has decodeNextBlock refill them; that step also decides,
 * once no frames are left, whether the stream ended whole or failed, and read reports it after the
 * samples already decoded are handed out.
 */
#include "audio/PcmPlugin/PcmDecoder.h"

#include "audio/FlacMetadata/OpenFile.h"
#include "audio/PcmPlugin/AudioChunk.h"

#include <algorithm>
#include <cstring>

namespace quenby::pcm {

namespace {

constexpr sf_count_t BlockFrames = 4096;

// The bits per sample of the integer forms this decoder takes; 0 for every other form.
unsigned integerBits(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
        break;
    default:
        return 0;
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

} // namespace

std::unique_ptr<PcmDecoder> PcmDecoder::open(const char* utf8Path, uint32_t sampleFormat)
{
    std::FILE* file = flac::openFile(utf8Path);
    if (file == nullptr)
        return nullptr;
    // libsndfile reads through the descriptor, from where it stands: the stream's own buffer is
    // not used until libsndfile is done with it (AudioChunk.h, at the end).
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open in sf_close, so fclose alone closes it. Otherwise it
    // would be closed twice.
    SNDFILE* sound = sf_open_fd(fileno(file), SFM_READ, &info, SF_FALSE);
    const unsigned bits = sound != nullptr ? integerBits(info.format) : 0;
    if (bits == 0 || info.channels < 1 || info.channels > int{flac::SampleConverter::MaxChannels} ||
        info.samplerate <= 0) {
        if (sound != nullptr)
            sf_close(sound);
        std::fclose(file);
        return nullptr;
    }
    try {
        return std::unique_ptr<PcmDecoder>(
            new PcmDecoder(file, sound, info, bits, flac::decodesToFloats(sampleFormat, bits)));
    } catch (...) {
        // When the constructor throws, the destructor does not run, so both handles are released
        // here, libsndfile's first because it uses the file's descriptor.
        sf_close(sound);
        std::fclose(file);
        throw;
    }
}

PcmDecoder::PcmDecoder(std::FILE* file, SNDFILE* sound, const SF_INFO& info, unsigned bits, bool floats)
    : FFile(file), FSound(sound), FInfo(info), FBits(bits), FFloats(floats),
      FConverter(static_cast<unsigned>(info.channels), bits)
{
    FFormat.sampleRate = static_cast<uint32_t>(info.samplerate);
    FFormat.channels = FConverter.outputChannels();
    FFormat.sourceBits = bits;
    FFormat.sampleFormat = floats ? QUENBY_SAMPLE_FLOAT : QUENBY_SAMPLE_INT16;
    const size_t sampleBytes = floats ? sizeof(float) : sizeof(int16_t);
    // The length follows the output, not the source: 44100 frames in 16-bit stereo are 44100 * 2 *
    // 2 = 176400 bytes, whatever the source's depth.
    FFormat.lengthBytes = static_cast<uint64_t>(info.frames) * FFormat.channels * sampleBytes;
    FInterleaved.resize(static_cast<size_t>(BlockFrames * info.channels));
    for (int c = 0; c < info.channels; ++c)
        FChannels[static_cast<size_t>(c)].resize(BlockFrames);
}

PcmDecoder::~PcmDecoder()
{
    sf_close(FSound);
    std::fclose(FFile);
}

int64_t PcmDecoder::read(void* buffer, uint32_t length)
{
    // The callback returns true after each attempt, even one that found the end and added nothing;
    // the next call then sees the changed state and returns false.
    const size_t done = FPending.take(buffer, length, [this] {
        if (FState != State::Decoding)
            return false;
        decodeNextBlock();
        return true;
    });
    // Bytes in hand are returned before any error, so the caller gets what was decoded ahead of
    // the damage and -1 on a later call.
    if (done > 0)
        return static_cast<int64_t>(done);
    return FState == State::Failed ? -1 : 0;
}

void PcmDecoder::decodeNextBlock()
{
    const sf_count_t frames = sf_readf_int(FSound, FInterleaved.data(), BlockFrames);
    if (frames <= 0) {
        // The chunk check comes last because it moves the file position that libsndfile reads
        // from. That does no harm here: the state leaves Decoding either way, so no further block
        // is read.
        const bool whole = FFramesDecoded == FInfo.frames && sf_error(FSound) == SF_ERR_NO_ERROR &&
                           !audioChunkCutShort(FFile);
        FState = whole ? State::Ended : State::Failed;
        return;
    }
    // libsndfile puts every depth at the top of 32 bits; the converter takes the source's own.
    const unsigned shift = 32 - FBits;
    const auto channels = static_cast<size_t>(FInfo.channels);
    const int32_t* in = FInterleaved.data();
    // Splits the interleaved frames into one plane per channel. For 16 bits the shift is 16, so
    // 0x12340000 becomes 0x1234, and negative samples keep their sign; for 32 bits it is 0.
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
        for (size_t c = 0; c < channels; ++c)
            FChannels[c][i] = *in++ >> shift;
    const int32_t* planes[flac::SampleConverter::MaxChannels];
    for (size_t c = 0; c < channels; ++c)
        planes[c] = FChannels[c].data();
    FPending.fill(FConverter, planes, static_cast<unsigned>(frames), FFloats);
    // Counts source frames, for the comparison with the header's count at the end.
    FFramesDecoded += frames;
}

} // namespace quenby::pcm
