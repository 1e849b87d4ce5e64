#pragma once

#include "audio/Loudness/LoudnessMeter.h"

#include <cstddef>
#include <memory>

// The true peak of one file's audio, block by block as it is decoded (libebur128, ITU-R BS.1770-4:
// the signal oversampled four times below 96 kHz, twice below 192 kHz), so that a gain applied to
// the samples can keep the waveform between them below a ceiling too. The oversampling costs more
// than the loudness itself and its buffers take some 700 kB, so it is measured only where a gain is
// applied, and the meter is not kept beyond its file.
class TruePeakMeter
{
public:
    // Throws std::bad_alloc when the library cannot set up its state.
    TruePeakMeter(unsigned channels, unsigned long sampleRate);
    ~TruePeakMeter();
    TruePeakMeter(const TruePeakMeter&) = delete;
    TruePeakMeter& operator=(const TruePeakMeter&) = delete;

    // A block of whole sample frames (bytes long).
    void add(const void* samples, std::size_t bytes, SampleFormat format);
    // The highest over the channels, 1.0 at full scale; never below the highest sample.
    double peak() const;

private:
    struct State; // the library's, which cannot be declared ahead

    std::unique_ptr<State> FState;
    unsigned FChannels;
};
