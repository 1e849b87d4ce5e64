/*
 * Feeds decoded blocks to libebur128 and reports the highest peak over the channels. The library's
 * state accumulates across calls to add, so peak covers everything added so far.
 */
#include "audio/Loudness/TruePeakMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cstdint>
#include <new>

struct TruePeakMeter::State
{
    ebur128_state* measure;
};

// The true-peak mode includes the sample-peak one, which is why peak can ask for both.
TruePeakMeter::TruePeakMeter(unsigned channels, unsigned long sampleRate)
    : FState(std::make_unique<State>(State{ebur128_init(channels, sampleRate, EBUR128_MODE_TRUE_PEAK)})),
      FChannels(channels)
{
    if (FState->measure == nullptr)
        throw std::bad_alloc();
}

TruePeakMeter::~TruePeakMeter()
{
    ebur128_destroy(&FState->measure);
}

void TruePeakMeter::add(const void* samples, std::size_t bytes, SampleFormat format)
{
    // The library counts frames, not bytes: 16384 bytes of 16-bit stereo are 16384 / (2 * 2) =
    // 4096 frames.
    if (format == SampleFormat::Int16)
        ebur128_add_frames_short(FState->measure, static_cast<const std::int16_t*>(samples),
                                 bytes / (2 * FChannels));
    else
        ebur128_add_frames_float(FState->measure, static_cast<const float*>(samples),
                                 bytes / (4 * FChannels));
}

double TruePeakMeter::peak() const
{
    double highest = 0.0;
    for (unsigned channel = 0; channel < FChannels; ++channel) {
        // Both queries write here, and a value counts only when its query succeeded.
        double peak = 0.0;
        if (ebur128_true_peak(FState->measure, channel, &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
        // Never below the highest sample, whatever the interpolation reads there.
        if (ebur128_sample_peak(FState->measure, channel, &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    return highest;
}
