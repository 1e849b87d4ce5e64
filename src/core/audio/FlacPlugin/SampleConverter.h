#pragma once

#include <array>
#include <cstdint>

namespace quenby::flac {

// Turns one decoded FLAC block (one array of samples per channel) into 16-bit signed or 32-bit
// float interleaved output. Mono stays mono, stereo stays stereo, and three to eight channels are
// mixed down to stereo in FLAC's channel order:
//   3: L R C                 6: FL FR FC LFE BL BR
//   4: FL FR BL BR           7: FL FR FC LFE BC SL SR
//   5: FL FR FC BL BR        8: FL FR FC LFE BL BR SL SR
// Each side takes its front channel at 1, the centre and its own surround channels at 1/sqrt(2)
// (-3 dB), a back centre at 1/2 (-3 dB into each surround, -3 dB again into the side), and no
// LFE. The weights of a side are then divided by their sum, so a full-scale signal on every
// channel just reaches full scale and the mix never clips.
// 16-bit output: depths above 16 bits are rounded to the nearest 16-bit value and clamped; depths
// below 16 are scaled up by shifting. Float output: each sample divided by 2^(bits-1), which is
// exact up to 24 bits (a 32-bit sample is rounded to float's 24-bit mantissa once), so that full
// scale is +-1.0.
class SampleConverter
{
public:
    static constexpr unsigned MaxChannels = 8;

    // channels 1..8, bitsPerSample 4..32.
    SampleConverter(unsigned channels, unsigned bitsPerSample);

    unsigned outputChannels() const { return FChannels == 1 ? 1 : 2; }
    // Writes blockSize * outputChannels() samples to out.
    void convert(const int32_t* const channels[], unsigned blockSize, int16_t* out) const;
    void convert(const int32_t* const channels[], unsigned blockSize, float* out) const;

private:
    void convertDirect(const int32_t* const channels[], unsigned blockSize, int16_t* out) const;
    void downmix(const int32_t* const channels[], unsigned blockSize, int16_t* out) const;
    // The weighted sums of sample i of every channel for left and right, with WeightBits of
    // fraction on top of the source depth.
    std::array<int64_t, 2> mixedSample(const int32_t* const channels[], unsigned i) const;

    unsigned FChannels;
    unsigned FBits;
    // Fixed-point weights (1.0 = 1 << WeightBits) of each source channel for left and right.
    static constexpr int WeightBits = 16;
    std::array<std::array<int64_t, MaxChannels>, 2> FWeights{};
};

} // namespace quenby::flac
