#include "audio/FlacPlugin/SampleConverter.h"

#include <algorithm>
#include <cmath>

namespace quenby::flac {

namespace {

constexpr double Minus3dB = 0.70710678118654752;

// Left-side weights by source channel count, before normalising; the right side mirrors them.
// Index: channel count - 3.
constexpr double LeftWeights[6][SampleConverter::MaxChannels] = {
    {1, 0, Minus3dB},                              // L R C
    {1, 0, Minus3dB, 0},                           // FL FR BL BR
    {1, 0, Minus3dB, Minus3dB, 0},                 // FL FR FC BL BR
    {1, 0, Minus3dB, 0, Minus3dB, 0},              // FL FR FC LFE BL BR
    {1, 0, Minus3dB, 0, 0.5, Minus3dB, 0},         // FL FR FC LFE BC SL SR
    {1, 0, Minus3dB, 0, Minus3dB, 0, Minus3dB, 0}, // FL FR FC LFE BL BR SL SR
};
constexpr double RightWeights[6][SampleConverter::MaxChannels] = {
    {0, 1, Minus3dB},
    {0, 1, 0, Minus3dB},
    {0, 1, Minus3dB, 0, Minus3dB},
    {0, 1, Minus3dB, 0, 0, Minus3dB},
    {0, 1, Minus3dB, 0, 0.5, 0, Minus3dB},
    {0, 1, Minus3dB, 0, 0, Minus3dB, 0, Minus3dB},
};

int16_t clampTo16(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Divides by 2^shift, rounding to nearest (halves upwards), for shift >= 1.
int64_t roundShift(int64_t value, unsigned shift)
{
    return (value + (int64_t{1} << (shift - 1))) >> shift;
}

} // namespace

SampleConverter::SampleConverter(unsigned channels, unsigned bitsPerSample)
    : FChannels(channels), FBits(bitsPerSample)
{
    if (FChannels <= 2)
        return;
    const double* rows[2] = {LeftWeights[FChannels - 3], RightWeights[FChannels - 3]};
    for (int side = 0; side < 2; ++side) {
        double sum = 0;
        for (unsigned c = 0; c < FChannels; ++c)
            sum += rows[side][c];
        // Rounding down keeps the sum of the fixed-point weights at or below 1.
        for (unsigned c = 0; c < FChannels; ++c)
            FWeights[side][c] = static_cast<int64_t>(std::floor(rows[side][c] / sum * (1 << WeightBits)));
    }
}

void SampleConverter::convert(const int32_t* const channels[], unsigned blockSize, int16_t* out) const
{
    if (FChannels <= 2)
        convertDirect(channels, blockSize, out);
    else
        downmix(channels, blockSize, out);
}

namespace {

// One sample of a depth other than 16 bits, made 16-bit.
struct ScaleUp
{
    int32_t factor;
    int16_t operator()(int32_t sample) const { return static_cast<int16_t>(sample * factor); }
};
struct RoundDown
{
    unsigned shift;
    int16_t operator()(int32_t sample) const { return clampTo16(roundShift(sample, shift)); }
};
struct Narrow
{
    int16_t operator()(int32_t sample) const { return static_cast<int16_t>(sample); }
};

// Mono and stereo each get a loop of their own that writes the output in order, so that the
// compiler can vectorise it: this runs for every sample of every file.
template <typename Sample, typename Convert>
void interleave(const int32_t* const channels[], unsigned count, unsigned blockSize, Sample* out,
                Convert convert)
{
    if (count == 1) {
        const int32_t* in = channels[0];
        for (size_t i = 0; i < blockSize; ++i)
            out[i] = convert(in[i]);
        return;
    }
    const int32_t* left = channels[0];
    const int32_t* right = channels[1];
    // size_t: an unsigned 2 * i could wrap, which keeps the compiler from vectorising.
    for (size_t i = 0; i < blockSize; ++i) {
        out[2 * i] = convert(left[i]);
        out[2 * i + 1] = convert(right[i]);
    }
}

} // namespace

void SampleConverter::convertDirect(const int32_t* const channels[], unsigned blockSize, int16_t* out) const
{
    if (FBits == 16)
        interleave(channels, FChannels, blockSize, out, Narrow{});
    else if (FBits < 16)
        interleave(channels, FChannels, blockSize, out, ScaleUp{int32_t{1} << (16 - FBits)});
    else
        interleave(channels, FChannels, blockSize, out, RoundDown{FBits - 16});
}

void SampleConverter::downmix(const int32_t* const channels[], unsigned blockSize, int16_t* out) const
{
    // The weighted sum carries WeightBits of fraction on top of the source depth.
    const unsigned shift = WeightBits + FBits - 16;
    for (unsigned i = 0; i < blockSize; ++i) {
        const auto [left, right] = mixedSample(channels, i);
        out[2 * i] = clampTo16(roundShift(left, shift));
        out[2 * i + 1] = clampTo16(roundShift(right, shift));
    }
}

std::array<int64_t, 2> SampleConverter::mixedSample(const int32_t* const channels[], unsigned i) const
{
    std::array<int64_t, 2> mixed{};
    for (unsigned c = 0; c < FChannels; ++c) {
        const int64_t sample = channels[c][i];
        mixed[0] += FWeights[0][c] * sample;
        mixed[1] += FWeights[1][c] * sample;
    }
    return mixed;
}

} // namespace quenby::flac

namespace quenby::flac {

void SampleConverter::convert(const int32_t* const channels[], unsigned blockSize, float* out) const
{
    // A power of two: multiplying by it is exact, so a sample of up to 24 bits keeps every bit.
    const float scale = std::ldexp(1.0f, 1 - static_cast<int>(FBits));
    if (FChannels <= 2) {
        interleave(channels, FChannels, blockSize, out,
                   [scale](int32_t sample) { return static_cast<float>(sample) * scale; });
        return;
    }
    const double unit = std::ldexp(1.0, -WeightBits - (static_cast<int>(FBits) - 1));
    for (unsigned i = 0; i < blockSize; ++i) {
        const auto [left, right] = mixedSample(channels, i);
        out[2 * i] = static_cast<float>(static_cast<double>(left) * unit);
        out[2 * i + 1] = static_cast<float>(static_cast<double>(right) * unit);
    }
}

} // namespace quenby::flac
