/*
 * Measures gated loudness and sample peak, and scales samples by a factor. add picks the sample
 * type and scale, and filter runs the two K-weighting stages, cutting the input into 100 ms steps
 * whatever the size of the blocks passed in. endStep joins the last four steps into a gating block
 * and keeps it if it passes the absolute gate; the relative gate waits until loudness or together
 * is called, since it needs all the blocks. Filter states and the open step carry over between
 * calls, so audio must be added in playing order.
 */
#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// BS.1770's K-weighting filters as analogue prototypes, made digital for any sample rate by the
// bilinear transform (the coefficients the standard tabulates for 48 kHz come out of it).
constexpr double ShelfFrequency = 1681.974450955533;
constexpr double ShelfGain = 3.999843853973347; // dB
constexpr double ShelfQ = 0.7071752369554196;
constexpr double PassFrequency = 38.13547087602444;
constexpr double PassQ = 0.5003270373238773;

constexpr double AbsoluteGate = -70.0; // LUFS
constexpr double RelativeGate = -10.0; // LU below the ungated level

double lufsOf(double energy)
{
    // The inverse of energyOf: an energy of 0.01 is -20.691 LUFS. Zero would give minus infinity,
    // so callers pass only positive energies.
    return -0.691 + 10.0 * std::log10(energy);
}

double energyOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

// The gated loudness of the blocks' energies; none when no block passes.
std::optional<double> gatedLoudness(const std::vector<const std::vector<float>*>& blockLists)
{
    // Energies are averaged, not LUFS figures, since decibel values do not add up linearly.
    double sum = 0;
    std::size_t count = 0;
    for (const auto* blocks : blockLists) {
        for (const float energy : *blocks)
            sum += energy;
        count += blocks->size();
    }
    if (count == 0)
        return std::nullopt;
    // 10 LU below the mean is a tenth of its energy. Blocks of 0.01, 0.01, 0.01 and 0.0001 average
    // 0.007525, so the threshold is 0.0007525: the last block drops out and the result is that of
    // 0.01, about -20.69 LUFS.
    const double threshold = energyOf(lufsOf(sum / static_cast<double>(count)) + RelativeGate);
    double gatedSum = 0;
    std::size_t gatedCount = 0;
    for (const auto* blocks : blockLists) {
        for (const float energy : *blocks) {
            if (energy >= threshold) {
                gatedSum += energy;
                ++gatedCount;
            }
        }
    }
    if (gatedCount == 0)
        return std::nullopt;
    return lufsOf(gatedSum / static_cast<double>(gatedCount));
}

// A state this small only decays further: zero it before it turns denormal, which is slow.
void flushTiny(double& value)
{
    if (std::abs(value) < 1e-25)
        value = 0;
}

} // namespace

LoudnessMeter::LoudnessMeter(unsigned channels, unsigned long sampleRate)
    : FChannels(channels), FStates(channels), FStepFrames((sampleRate + 5) / 10)
{
    // The step length above is rounded to whole frames: 44100 Hz gives 4410, 11025 Hz gives 1103.
    const double rate = static_cast<double>(sampleRate);
    // The tangent makes up for the bilinear transform's frequency warping, so the filter keeps its
    // corner frequency at any rate. At 48 kHz k is about 0.1105.
    double k = std::tan(std::numbers::pi * ShelfFrequency / rate);
    // Decibels to an amplitude ratio, hence 20 and not 10: about 1.585.
    const double vh = std::pow(10.0, ShelfGain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / ShelfQ + k * k;
    // In the order b0, b1, b2, a1, a2, all divided by a0 so that the filter loop needs no
    // division.
    FShelf = {(vh + vb * k / ShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
              (vh - vb * k / ShelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / ShelfQ + k * k) / a0};
    k = std::tan(std::numbers::pi * PassFrequency / rate);
    a0 = 1.0 + k / PassQ + k * k;
    // The numerator stays 1, -2, 1, undivided by a0, as BS.1770 tabulates it. Its sum is zero, so
    // a constant offset in the audio adds nothing to the loudness.
    FPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / PassQ + k * k) / a0};
}

template <typename Sample, unsigned Channels>
void LoudnessMeter::filter(const Sample* samples, std::size_t frames, double scale)
{
    const Biquad shelf = FShelf;
    const Biquad pass = FPass;
    std::size_t done = 0;
    // With steps of 4410 frames and 4000 already in the step, 1000 new frames are taken as 410,
    // which end the step, and then 590. endStep resets FFramesInStep, so each pass has room for at
    // least one frame.
    while (done < frames) {
        // Up to the end of the current 100 ms step, every channel in one loop with its state in
        // registers: the channels' filters run side by side instead of waiting on each other.
        const std::size_t count = std::min(frames - done, FStepFrames - FFramesInStep);
        ChannelState states[Channels];
        double energy[Channels] = {};
        double peak[Channels] = {};
        for (unsigned channel = 0; channel < Channels; ++channel)
            states[channel] = FStates[channel];
        const Sample* in = samples + done * Channels;
        for (std::size_t i = 0; i < count; ++i) {
            for (unsigned channel = 0; channel < Channels; ++channel) {
                ChannelState& state = states[channel];
                const double x = static_cast<double>(in[i * Channels + channel]) * scale;
                // The peak is taken from the sample as it came, before any weighting.
                peak[channel] = std::max(peak[channel], std::abs(x));
                const double y = shelf.b0 * x + state.shelf1;
                // shelf1 needs the old shelf2, so the order of these two lines matters; the same
                // holds for pass1 and pass2 below.
                state.shelf1 = shelf.b1 * x - shelf.a1 * y + state.shelf2;
                state.shelf2 = shelf.b2 * x - shelf.a2 * y;
                // The high pass takes the shelf's output y as its input, not x.
                const double z = pass.b0 * y + state.pass1;
                state.pass1 = pass.b1 * y - pass.a1 * z + state.pass2;
                state.pass2 = pass.b2 * y - pass.a2 * z;
                energy[channel] += z * z;
            }
        }
        for (unsigned channel = 0; channel < Channels; ++channel) {
            ChannelState& state = states[channel];
            // Done once per stretch of at most 100 ms, which keeps the test out of the sample
            // loop.
            flushTiny(state.shelf1);
            flushTiny(state.shelf2);
            flushTiny(state.pass1);
            flushTiny(state.pass2);
            FStates[channel] = state;
            // Channels are summed with equal weight, not averaged: the same signal in both
            // channels measures about 3 LU louder than in one.
            FStepEnergy += energy[channel];
            FPeak = std::max(FPeak, peak[channel]);
        }
        done += count;
        FFramesInStep += count;
        if (FFramesInStep == FStepFrames)
            endStep();
    }
}

// Turns the channel count into a template constant, so the inner loops have a fixed length. Any
// count other than 1 is read as stereo.
template <typename Sample> void LoudnessMeter::filter(const Sample* samples, std::size_t frames, double scale)
{
    // The decoder gives mono or stereo.
    if (FChannels == 1)
        filter<Sample, 1>(samples, frames, scale);
    else
        filter<Sample, 2>(samples, frames, scale);
}

void LoudnessMeter::endStep()
{
    // Overwrites the oldest of the four steps; their order does not matter to the sum.
    FSteps[FStepCount % 4] = FStepEnergy;
    ++FStepCount;
    FStepEnergy = 0;
    FFramesInStep = 0;
    // The first block needs four steps, and each later step completes another: ten steps give
    // seven blocks. Frames in an unfinished last step never reach a block.
    if (FStepCount < 4)
        return;
    const double energy =
        (FSteps[0] + FSteps[1] + FSteps[2] + FSteps[3]) / static_cast<double>(4 * FStepFrames);
    // The test for zero keeps silence out of the logarithm. The gate of -70 LUFS lies at an energy
    // of about 1.17e-7.
    if (energy > 0 && lufsOf(energy) >= AbsoluteGate)
        FBlocks.push_back(static_cast<float>(energy));
}

void LoudnessMeter::add(const void* samples, std::size_t bytes, SampleFormat format)
{
    // A stereo frame takes 4 bytes here, so 4096 bytes are 1024 frames. Dividing by 32768 puts
    // -32768 at exactly full scale and 32767 just below it.
    if (format == SampleFormat::Int16)
        filter(static_cast<const std::int16_t*>(samples), bytes / (2 * FChannels), 1.0 / 32768.0);
    else
        filter(static_cast<const float*>(samples), bytes / (4 * FChannels), 1.0);
}

std::optional<Loudness> LoudnessMeter::loudness() const
{
    const std::optional<double> lufs = gatedLoudness({&FBlocks});
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, FPeak};
}

std::optional<Loudness> LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
    std::vector<const std::vector<float>*> blockLists;
    double peak = 0;
    for (const LoudnessMeter* meter : meters) {
        // Each block counts the same whichever file it came from, so longer files weigh more. Only
        // pointers are gathered; the energies are not copied.
        blockLists.push_back(&meter->FBlocks);
        // A file without any gated block still contributes its peak.
        peak = std::max(peak, meter->FPeak);
    }
    const std::optional<double> lufs = gatedLoudness(blockLists);
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, peak};
}

void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor)
{
    if (format == SampleFormat::Int16) {
        auto* values = static_cast<std::int16_t*>(samples);
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            const double scaled = std::round(values[i] * factor);
            // Clamping must come before the cast, since converting an out-of-range double is
            // undefined: 20000 at factor 2 gives 40000 and is stored as 32767.
            values[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        }
    } else {
        auto* values = static_cast<float*>(samples);
        for (std::size_t i = 0; i < bytes / 4; ++i)
            values[i] = static_cast<float>(values[i] * factor);
    }
}
