#pragma once

#include "audio/AudioLibrary/DecoderPlugin.h"
#include "audio/FlacPlugin/PendingSamples.h"
#include "audio/FlacPlugin/SampleConverter.h"

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace quenby::pcm {

// Decodes one WAV (also WAVE_FORMAT_EXTENSIBLE) or AIFF file (also AIFF-C without compression)
// of integer samples, 8 to 32 bits and one to eight channels, into 16-bit or float interleaved
// output by the FLAC plug-in's rules (SampleConverter): a 24-bit source gives the same output
// as a FLAC file of its samples. Channels beyond two are mixed down in WAV's order, which FLAC's
// is. Float samples and compressed audio (A-law, ADPCM, ...) are not this decoder's: open refuses
// them, as it refuses every other kind of file libsndfile reads.
// Damage ends the stream with an error rather than a shorter output: an audio chunk that the file
// ends before (AudioChunk.h), or fewer samples than the header states.
class PcmDecoder
{
public:
    // Returns null when the file cannot be opened or is not such a file.
    // sampleFormat: the output asked for (QUENBY_SAMPLE_...), which the format states.
    static std::unique_ptr<PcmDecoder> open(const char* utf8Path, uint32_t sampleFormat);
    ~PcmDecoder();
    PcmDecoder(const PcmDecoder&) = delete;
    PcmDecoder& operator=(const PcmDecoder&) = delete;

    const QuenbyDecoderFormat& format() const { return FFormat; }
    // The read of DecoderPlugin.h: bytes written, 0 at the clean end, -1 after damage.
    int64_t read(void* buffer, uint32_t length);
    // A WAV or AIFF file's tags (LIST/INFO, an ID3 chunk) are read by the tag reader, with
    // TagLib: the stream gives none.
    const char* vorbisComments() const { return nullptr; }
    const QuenbyDecoderPicture* picture(uint32_t) { return nullptr; }

private:
    enum class State
    {
        Decoding,
        Ended,
        Failed,
    };

    PcmDecoder(std::FILE* file, SNDFILE* sound, const SF_INFO& info, unsigned bits, bool floats);
    void decodeNextBlock();

    std::FILE* FFile;
    SNDFILE* FSound;
    SF_INFO FInfo;
    unsigned FBits;
    bool FFloats;
    flac::SampleConverter FConverter;
    QuenbyDecoderFormat FFormat{};
    State FState = State::Decoding;
    sf_count_t FFramesDecoded = 0;
    // One block as libsndfile gives it (interleaved, the source's bits at the top of 32), and
    // the same per channel at the source's own depth, as the converter takes them.
    std::vector<int32_t> FInterleaved;
    std::array<std::vector<int32_t>, flac::SampleConverter::MaxChannels> FChannels;
    flac::PendingSamples FPending; // of the last block
};

} // namespace quenby::pcm
