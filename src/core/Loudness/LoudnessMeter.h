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

// Measures one file's audio block by block, as it is decoded. Keeps the gating blocks' energies
// in a fixed-size histogram, so that a long file costs no more memory than a short one and
// several files can be measured as one album.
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

    // The loudness of the files' audio as a whole, gated over all their blocks (not an average
    // of their figures), and the highest peak; none when nothing passed the gate.
    static std::optional<Loudness> together(const std::vector<const LoudnessMeter*>& meters);

private:
    struct State; // the library's, which cannot be declared ahead
    double peak() const;

    std::unique_ptr<State> FState;
    unsigned FChannels;
};

// Multiplies every sample of the block by factor, rounding to the nearest 16-bit value and
// clamping at full scale there (floats are left unclamped: they have the headroom).
void scaleSamples(void* samples, std::size_t bytes, SampleFormat format, double factor);
