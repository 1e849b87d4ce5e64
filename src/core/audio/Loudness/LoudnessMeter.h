#pragma once

#include <cstddef>
#include <memory>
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

// Measures one file's audio block by block, as it is decoded, by EBU R128 (libebur128): the
// integrated loudness and the sample peak. Also keeps the energy of each 400 ms gating block (one
// every 100 ms, 4 bytes each) that passes the absolute gate, so that several files can be gated
// as one album exactly, from meters or from energies kept earlier.
class LoudnessMeter
{
public:
    // Throws std::bad_alloc when the library cannot set up its state.
    LoudnessMeter(unsigned channels, unsigned long sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // A block of whole sample frames (bytes long).
    void add(const void* samples, std::size_t bytes, SampleFormat format);
    // None when nothing passed the gate: audio shorter than one 400 ms block, or silence.
    std::optional<Loudness> loudness() const;
    // The mean square (K-weighted, summed over the channels) of each gating block above -70 LUFS.
    const std::vector<float>& blocks() const { return FBlocks; }
    double peak() const;

    // The loudness of the files' audio as a whole, gated over all their blocks (not an average
    // of their figures), and the highest peak; none when nothing passed the gate.
    static std::optional<Loudness> together(const std::vector<const LoudnessMeter*>& meters);

private:
    struct State; // the library's, which cannot be declared ahead
    template <typename Sample> void addFrames(const Sample* samples, std::size_t frames);

    std::unique_ptr<State> FState;
    unsigned FChannels;
    std::size_t FStepFrames;       // frames in 100 ms
    std::size_t FFramesInStep = 0; // of the step under way
    std::size_t FSteps = 0;        // whole steps added
    std::vector<float> FBlocks;
};

// The gated loudness (-70 LUFS absolute, 10 LU relative gate) of gating blocks' energies as kept
// by the meter, taken together; none when no block passes.
std::optional<double> gatedLoudness(const std::vector<const std::vector<float>*>& blockLists);

// Multiplies every sample of the block by factor, rounding to the nearest 16-bit value and
// clamping at full scale there (floats are left unclamped: they have the headroom).
void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor);
