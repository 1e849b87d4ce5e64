#pragma once

// Test fixtures: FLAC files made with libFLAC, and MP3 files measured by decoding them with the
// real encoder program.

#include <QString>

#include <cstdint>
#include <vector>

struct TestFlacOptions
{
    unsigned sampleRate = 44100;
    unsigned channels = 2;
    unsigned bitsPerSample = 16;
    double seconds = 1.0;
    bool storeTotalSamples = true; // false leaves the length out of the stream header
    bool ogg = false;
    unsigned blockSize = 0; // 0: the encoder's default
    // Interleaved samples to write instead of the tone (seconds is then ignored).
    std::vector<std::int32_t> samples = {};
};

// Writes a FLAC file of a sine tone per channel at half of full scale, or of options.samples.
// Returns false on any libFLAC error.
bool writeTestFlac(const QString& path, const TestFlacOptions& options = {});

struct DecodedMp3
{
    bool ok = false;
    int channels = 0;
    int sampleRate = 0;
    double seconds = 0.0;
};

// Decodes an MP3 file with `lame --decode` and reads the resulting WAV header.
DecodedMp3 decodeMp3(const QString& path);
