#pragma once

#include "audio/AudioLibrary/DecoderPlugin.h"
#include "audio/FlacPlugin/SampleConverter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quenby::flac {

// Whether a decoder asked for sampleFormat (QUENBY_SAMPLE_...) delivers floats for a source of
// sourceBits.
inline bool decodesToFloats(uint32_t sampleFormat, unsigned sourceBits)
{
    return sampleFormat == QUENBY_SAMPLE_FLOAT ||
           (sampleFormat == QUENBY_SAMPLE_SOURCE && (sourceBits <= 8 || sourceBits > 16));
}

// The converted samples of the block a decoder plug-in decoded last, which its reader takes in
// pieces of any size: the same for every plug-in.
class PendingSamples
{
public:
    // Converts a decoded block into what is pending, in place of what was. The buffer grows to the
    // largest block met (4096 samples in most FLAC files), not at once to the largest a format
    // allows: a quarter of a megabyte, mapped, cleared and unmapped for every file, showed in the
    // profile of many short files. A vector of bytes from operator new is aligned for any sample.
    // floats: as 32-bit floats, else as 16-bit integers.
    void fill(const SampleConverter& converter, const int32_t* const channels[], unsigned frames, bool floats)
    {
        const std::size_t bytes =
            std::size_t{frames} * converter.outputChannels() * (floats ? sizeof(float) : sizeof(int16_t));
        if (FBytes.size() < bytes)
            FBytes.resize(bytes);
        if (floats)
            converter.convert(channels, frames, reinterpret_cast<float*>(FBytes.data()));
        else
            converter.convert(channels, frames, reinterpret_cast<int16_t*>(FBytes.data()));
        FBegin = 0;
        FEnd = bytes;
    }

    // Copies into buffer up to length bytes, calling decodeMore (which returns false once nothing
    // more will come) whenever nothing is pending. The bytes copied.
    template <class DecodeMore> std::size_t take(void* buffer, std::size_t length, DecodeMore decodeMore)
    {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < length) {
            if (FBegin < FEnd) {
                const std::size_t n = std::min(length - done, FEnd - FBegin);
                std::memcpy(out + done, FBytes.data() + FBegin, n);
                FBegin += n;
                done += n;
            } else if (!decodeMore()) {
                break;
            }
        }
        return done;
    }

private:
    std::vector<unsigned char> FBytes;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
};

} // namespace quenby::flac
