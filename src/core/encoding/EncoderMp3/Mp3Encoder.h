#pragma once

// The MP3 encoder in this process (Mp3EncoderStart.h): LAME's library fed with the samples the `lame`
// program would read from the same audio, writing the MP3 through a descriptor.

#include "encoding/EncoderAddOn/AttachedEncoder.h"
#include "encoding/Sonvale.LAME/EncoderSettings.h"

#include <lame.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class Mp3Encoder : public AttachedEncoder
{
public:
    // Settings LAME refuses leave the encoder ended (isActive() false) with the reason.
    Mp3Encoder(DWORD stream, const BASS_CHANNELINFO& info, const EncoderSettings& settings, int output);
    ~Mp3Encoder() override;

    void feed(const void* buffer, DWORD length) override;
    bool isActive() override;
    void abort() override { FAborted = true; }
    // Finishing takes a few milliseconds: nothing to hurry.
    void hurry() override {}
    // Writes the last frames and the LAME/Info frame over the first one.
    BASS_ENCODE_EXIT release() override;

private:
    bool write(const unsigned char* data, std::size_t length);
    // Encodes frames of interleaved 16-bit samples.
    void encodeShorts(const std::int16_t* samples, std::size_t frames);
    // Encodes frames of FInterleaved, samples in LAME's integer scale (floatsToLameIntegers).
    void encode(std::size_t frames);
    // Writes the bytes LAME just made into FMp3; a negative count is LAME's error.
    bool emit(int bytes);
    void failed(const std::string& reason);

    lame_t FLame;
    const int FOutput;
    std::uint64_t FWritten = 0;
    const bool FFloat;
    const unsigned FSourceBits;
    const unsigned FChannels;
    std::atomic<bool> FAborted = false;
    std::atomic<bool> FFailed = false;
    bool FReleased = false;
    std::string FReason;
    // Reused for every block of floats.
    std::vector<std::int32_t> FInterleaved;
    std::vector<std::int32_t> FLeft;
    std::vector<std::int32_t> FRight;
    std::vector<unsigned char> FMp3;
};
