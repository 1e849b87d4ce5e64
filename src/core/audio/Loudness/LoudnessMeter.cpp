/*
 * Measures the loudness and sample peak of PCM audio through libebur128, and scales samples in
 * place. Added audio is cut into 100 ms steps, and the energy of each gating block that passes the
 * absolute gate is kept in FBlocks. One meter's result comes from the library's own gating, while
 * several meters are measured as one programme by pooling their kept blocks and applying the
 * relative gate here.
 */
#include "audio/Loudness/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

struct LoudnessMeter::State
{
    // Owned: created in the meter's constructor and released in its destructor.
    ebur128_state* measure;
};

namespace {

constexpr double AbsoluteGate = -70.0; // LUFS
constexpr double RelativeGate = -10.0; // LU below the level of the blocks above the absolute gate

double lufsOf(double energy)
{
    return -0.691 + 10.0 * std::log10(energy);
}

double energyOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

} // namespace

// Expects blocks that already passed the absolute gate, as addFrames stores them. Every block
// weighs the same, so a longer list counts for more.
std::optional<double> gatedLoudness(const std::vector<const std::vector<float>*>& blockLists)
{
    double sum = 0;
    std::size_t count = 0;
    for (const auto* blocks : blockLists) {
        for (const float energy : *blocks)
            sum += energy;
        count += blocks->size();
    }
    if (count == 0)
        return std::nullopt;
    // The mean is taken over energies, not over LUFS values. Blocks at -20 and -40 LUFS average
    // about -23, so the threshold is about -33 and only the first block counts: the result is -20.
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

// The step is a tenth of the rate rounded to the nearest frame: 44100 gives 4410, 11025 gives
// 1103.
LoudnessMeter::LoudnessMeter(unsigned channels, unsigned long sampleRate)
    : FState(std::make_unique<State>(
          State{ebur128_init(channels, sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK)})),
      FChannels(channels), FStepFrames((sampleRate + 5) / 10)
{
    if (FState->measure == nullptr)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy(&FState->measure);
}

template <typename Sample> void LoudnessMeter::addFrames(const Sample* samples, std::size_t frames)
{
    // In steps that end on each 100 ms boundary: there the library's momentary loudness is that
    // of the gating block ending at the boundary.
    while (frames > 0) {
        // Never crosses a boundary. FFramesInStep carries over between calls, so the blocks do not
        // depend on how the caller splits the audio.
        const std::size_t count = std::min(frames, FStepFrames - FFramesInStep);
        if constexpr (std::is_same_v<Sample, std::int16_t>)
            ebur128_add_frames_short(FState->measure, samples, count);
        else
            ebur128_add_frames_float(FState->measure, samples, count);
        samples += count * FChannels;
        frames -= count;
        FFramesInStep += count;
        if (FFramesInStep < FStepFrames)
            continue;
        FFramesInStep = 0;
        // A gating block spans 400 ms, so the first is full after four steps. From then on each
        // step ends another one, overlapping the last by 300 ms: ten steps give seven blocks.
        if (++FSteps < 4)
            continue;
        double lufs = 0.0;
        // -HUGE_VAL for a silent block.
        if (ebur128_loudness_momentary(FState->measure, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs) &&
            lufs >= AbsoluteGate)
            FBlocks.push_back(static_cast<float>(energyOf(lufs)));
    }
}

void LoudnessMeter::add(const void* samples, std::size_t bytes, SampleFormat format)
{
    if (format == SampleFormat::Int16)
        addFrames(static_cast<const std::int16_t*>(samples), bytes / (2 * FChannels));
    else
        addFrames(static_cast<const float*>(samples), bytes / (4 * FChannels));
}

double LoudnessMeter::peak() const
{
    double highest = 0.0;
    for (unsigned channel = 0; channel < FChannels; ++channel) {
        double peak = 0.0;
        if (ebur128_sample_peak(FState->measure, channel, &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    return highest;
}

std::optional<Loudness> LoudnessMeter::loudness() const
{
    double lufs = 0.0;
    // -HUGE_VAL when no block passed the gate.
    if (ebur128_loudness_global(FState->measure, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return Loudness{lufs, peak()};
}

// Pools the blocks rather than averaging the meters' results, since the relative gate has to come
// from all of them together. The peak is the highest of any meter.
std::optional<Loudness> LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
    std::vector<const std::vector<float>*> blockLists;
    double highest = 0;
    for (const LoudnessMeter* meter : meters) {
        blockLists.push_back(&meter->FBlocks);
        highest = std::max(highest, meter->peak());
    }
    const std::optional<double> lufs = gatedLoudness(blockLists);
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, highest};
}

void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor)
{
    if (format == SampleFormat::Int16) {
        auto* values = static_cast<std::int16_t*>(samples);
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            const double scaled = std::round(values[i] * factor);
            // Clamped before the cast, which is undefined for a value out of range: 30000 * 1.5
            // becomes 32767. Floats below are not clamped and may exceed 1.0.
            values[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        }
    } else {
        auto* values = static_cast<float*>(samples);
        for (std::size_t i = 0; i < bytes / 4; ++i)
            values[i] = static_cast<float>(values[i] * factor);
    }
}
