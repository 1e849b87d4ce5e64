#pragma once

// Test fixtures: FLAC files made with libFLAC, WAV and AIFF files made with libsndfile (their tags
// with TagLib), and MP3 files measured by decoding them with the real encoder program.

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>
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

struct TestPcmOptions
{
    enum class Container
    {
        Wav,
        Aiff,
    };
    Container container = Container::Wav;
    unsigned sampleRate = 44100;
    unsigned channels = 2;
    unsigned bitsPerSample = 16; // 8 (unsigned in WAV, signed in AIFF), 16, 24 or 32
    double seconds = 1.0;
    // Interleaved samples at the file's depth to write instead of the tone (seconds is ignored).
    std::vector<std::int32_t> samples = {};
    // Tags by their property names (TITLE, ARTIST, ALBUM, TRACKNUMBER, DATE): in the LIST/INFO
    // chunk of a WAV file, the ID3 chunk of an AIFF file.
    QList<std::pair<QString, QString>> tags = {};
};

// Writes a WAV or AIFF file of the tone writeTestFlac writes, or of options.samples. False on any
// error.
bool writeTestPcm(const QString& path, const TestPcmOptions& options = {});
// The tone writeTestFlac and writeTestPcm write for these: interleaved samples at the given depth.
std::vector<std::int32_t> testTone(unsigned sampleRate, unsigned channels, unsigned bitsPerSample,
                                   double seconds);

struct DecodedMp3
{
    bool ok = false;
    int channels = 0;
    int sampleRate = 0;
    double seconds = 0.0;
};

// Decodes an MP3 file with `lame --decode` and reads the resulting WAV header.
DecodedMp3 decodeMp3(const QString& path);
