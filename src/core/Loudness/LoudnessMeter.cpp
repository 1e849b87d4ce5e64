#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

struct LoudnessMeter::State
{
    ebur128_state* measure;
};

namespace {

std::optional<double> gated(double lufs)
{
    // The library gives -HUGE_VAL when no block passed the gate.
    if (!std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

} // namespace

LoudnessMeter::LoudnessMeter(unsigned channels, unsigned long sampleRate)
    : FState(std::make_unique<State>(State{ebur128_init(
          channels, sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM)})),
      FChannels(channels)
{
    if (FState->measure == nullptr)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy(&FState->measure);
}

void LoudnessMeter::add(const void* samples, std::size_t bytes, SampleFormat format)
{
    if (format == SampleFormat::Int16)
        ebur128_add_frames_short(FState->measure, static_cast<const short*>(samples),
                                 bytes / (2 * FChannels));
    else
        ebur128_add_frames_float(FState->measure, static_cast<const float*>(samples),
                                 bytes / (4 * FChannels));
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
    if (ebur128_loudness_global(FState->measure, &lufs) != EBUR128_SUCCESS || !gated(lufs))
        return std::nullopt;
    return Loudness{lufs, peak()};
}

std::optional<Loudness> LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
    if (meters.empty())
        return std::nullopt;
    std::vector<ebur128_state*> states;
    double highest = 0.0;
    for (const LoudnessMeter* meter : meters) {
        states.push_back(meter->FState->measure);
        highest = std::max(highest, meter->peak());
    }
    double lufs = 0.0;
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !gated(lufs))
        return std::nullopt;
    return Loudness{lufs, highest};
}

void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor)
{
    if (format == SampleFormat::Int16) {
        auto* values = static_cast<std::int16_t*>(samples);
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            const double scaled = std::round(values[i] * factor);
            values[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        }
    } else {
        auto* values = static_cast<float*>(samples);
        for (std::size_t i = 0; i < bytes / 4; ++i)
            values[i] = static_cast<float>(values[i] * factor);
    }
}
