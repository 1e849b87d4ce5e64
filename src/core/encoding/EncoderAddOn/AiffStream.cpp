#include "encoding/EncoderAddOn/AiffStream.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// LAME refuses a FORM size of 0 and any size of 2^31 or more; past the header it reads on to the
// end of its input whatever the FORM and SSND sizes say.
constexpr std::uint32_t FormSize = 0x7FFFFFFF;
// The FORM holds "AIFF", the COMM chunk (8 + 18 bytes) and the SSND chunk's own header (8 bytes).
constexpr std::uint32_t SoundDataSize = FormSize - 4 - 26 - 8;
// "Unknown": LAME then reads to the end of its input; a real count would make it stop there.
constexpr std::uint32_t UnknownSampleFrames = 0xFFFFFFFF;

class Writer
{
public:
    explicit Writer(unsigned char* out) : FOut(out) {}
    void tag(const char (&id)[5])
    {
        std::memcpy(FOut, id, 4);
        FOut += 4;
    }
    void u16(std::uint16_t value)
    {
        *FOut++ = static_cast<unsigned char>(value >> 8);
        *FOut++ = static_cast<unsigned char>(value);
    }
    void u32(std::uint32_t value)
    {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
    // IEEE 754 80-bit extended precision, as AIFF states the sample rate: a 15-bit biased
    // exponent and a 64-bit mantissa with an explicit leading 1.
    void extended(unsigned value)
    {
        if (value == 0) {
            u16(0);
            u32(0);
            u32(0);
            return;
        }
        const int shift = std::countl_zero(std::uint64_t(value));
        const std::uint64_t mantissa = std::uint64_t(value) << shift;
        u16(static_cast<std::uint16_t>(16383 + 63 - shift));
        u32(static_cast<std::uint32_t>(mantissa >> 32));
        u32(static_cast<std::uint32_t>(mantissa));
    }

private:
    unsigned char* FOut;
};

} // namespace

std::array<unsigned char, AiffHeaderSize> makeAiffHeader(unsigned channels, unsigned sampleRate,
                                                         unsigned bitsPerSample)
{
    std::array<unsigned char, AiffHeaderSize> header{};
    Writer w(header.data());
    w.tag("FORM");
    w.u32(FormSize);
    w.tag("AIFF");
    w.tag("COMM");
    w.u32(18);
    w.u16(static_cast<std::uint16_t>(channels));
    w.u32(UnknownSampleFrames);
    w.u16(static_cast<std::uint16_t>(bitsPerSample));
    w.extended(sampleRate);
    w.tag("SSND");
    w.u32(SoundDataSize);
    w.u32(0); // offset
    w.u32(0); // block size
    return header;
}

void copyAsBigEndian16(const unsigned char* in, std::size_t length, unsigned char* out)
{
    if constexpr (std::endian::native == std::endian::big) {
        std::memcpy(out, in, length);
    } else {
        // Four samples at a time in a 64-bit word, a quarter of the work of one at a time, then the
        // rest one by one.
        constexpr std::uint64_t LowBytes = 0x00FF00FF00FF00FF;
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            word = (word & LowBytes) << 8 | (word >> 8 & LowBytes);
            std::memcpy(out + i, &word, 8);
        }
        for (; i + 1 < length; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
    }
}
