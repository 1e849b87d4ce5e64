#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// How the samples of a decoded block are stored: interleaved, 16-bit signed integers or 32-bit
// floats (full scale at 1.0).
enum class SampleFormat
{
    Int16,
    Float32,
};

struct Loudness
{
    double lufs = 0.0; // integrated loudness by EBU R128 (gated)
    double peak = 0.0; // the highest sample, 1.0 at full scale
};

// Measures one file's audio block by block, as it is decoded, by ITU-R BS.1770-4 / EBU R128:
// K-weighted (a high shelf and a high pass per channel), in gating blocks of 400 ms every 100 ms,
// gated at -70 LUFS and 10 LU below the ungated level. One pass over the samples, with the
// filters' state in registers: a conversion pays a few percent of its time for it. Each gating
// block's energy is kept (4 bytes for every 100 ms), so that several files can be gated as one
// album exactly.
class LoudnessMeter
{
public:
    // channels: 1 or 2.
    LoudnessMeter(unsigned channels, unsigned long sampleRate);

    // A block of whole sample frames (bytes long).
    void add(const void* samples, std::size_t bytes, SampleFormat format);
    // None when nothing passed the gate: audio shorter than one 400 ms block, or silence.
    std::optional<Loudness> loudness() const;

    // The loudness of the files' audio as a whole, gated over all their blocks (not an average
    // of their figures), and the highest peak; none when nothing passed the gate.
    static std::optional<Loudness> together(const std::vector<const LoudnessMeter*>& meters);

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };
    struct ChannelState
    {
        double shelf1 = 0, shelf2 = 0, pass1 = 0, pass2 = 0; // transposed direct form II
    };
    template <typename Sample> void filter(const Sample* samples, std::size_t frames, double scale);
    template <typename Sample, unsigned Channels>
    void filter(const Sample* samples, std::size_t frames, double scale);
    void endStep();

    unsigned FChannels;
    Biquad FShelf;
    Biquad FPass;
    std::vector<ChannelState> FStates;
    std::size_t FStepFrames; // frames in 100 ms
    std::size_t FFramesInStep = 0;
    double FStepEnergy = 0; // K-weighted squares of the step so far, all channels
    double FSteps[4] = {};  // the last four steps' energies, for the 400 ms block
    std::size_t FStepCount = 0;
    std::vector<float> FBlocks; // mean square of each gating block above the absolute gate
    double FPeak = 0;
};

// Multiplies every sample of the block by factor, rounding to the nearest 16-bit value and
// clamping at full scale there (floats are left unclamped: they have the headroom).
void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor);
