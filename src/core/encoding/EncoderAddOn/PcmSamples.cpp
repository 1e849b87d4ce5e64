/*
 * Scales floats to 32-bit integers and writes their upper bytes out at a width suited to AIFF.
 */
#include "encoding/EncoderAddOn/PcmSamples.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::int32_t EightBitFill = 0x7F << 16;
} // namespace

void floatsToLameIntegers(const float* in, std::size_t count, unsigned sourceBits, std::int32_t* out)
{
    const std::int32_t fill = sourceBits <= 8 ? EightBitFill : 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Exact: a power-of-two scale; only full scale of a 32-bit source reaches 2^31.
        const double scaled = static_cast<double>(in[i]) * 2147483648.0;
        // An input of 1.0 scales to 2^31, one past the int32 maximum, and becomes 2147483647.
        const auto value = static_cast<std::int64_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
        // At 8 bits, 0.5 gives 0x40000000 and the fill makes it 0x407F0000.
        out[i] = static_cast<std::int32_t>(value) | fill;
    }
}

unsigned aiffBitsForSource(unsigned sourceBits)
{
    if (sourceBits <= 16)
        return 16;
    return sourceBits <= 24 ? 24 : 32;
}

void copyTopBytesBigEndian(const std::int32_t* in, std::size_t count, unsigned bytes, unsigned char* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint32_t>(in[i]);
        // The shift starts at 24 and drops by 8, so bytes must not exceed 4; 0x12345678 with 3
        // gives 12 34 56, unrounded.
        for (unsigned b = 0; b < bytes; ++b)
            *out++ = static_cast<unsigned char>(value >> (24 - 8 * b));
    }
}
