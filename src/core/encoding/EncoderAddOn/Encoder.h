#pragma once

// One encoder program attached to one stream: hands the program an AIFF header and then every
// block pulled from the stream, as AIFF wants the samples (big-endian): 16-bit samples as they
// are, float samples at the source's own resolution (PcmSamples.h).

#include "encoding/EncoderAddOn/AttachedEncoder.h"
#include "encoding/EncoderAddOn/EncoderProcess.h"

#include <cstdint>
#include <memory>
#include <vector>

class Encoder : public AttachedEncoder
{
public:
    Encoder(DWORD stream, std::unique_ptr<EncoderProcess> process);

    // Writes the header that tells the encoder the channels, the rate and the depth of the samples
    // to come.
    void writeHeader(const BASS_CHANNELINFO& info);
    void feed(const void* buffer, DWORD length) override;
    bool isActive() override { return FProcess->isRunning(); }
    void abort() override { FProcess->abort(); }
    void hurry() override { FProcess->hurry(); }
    // Closes the encoder's input and waits for it to exit.
    BASS_ENCODE_EXIT release() override;

private:
    std::unique_ptr<EncoderProcess> FProcess;
    bool FFloat = false;
    unsigned FSourceBits = 16;
    unsigned FAiffBytes = 2;
    // Reused for every block; grow to the largest block once.
    std::vector<unsigned char> FBlock;
    std::vector<std::int32_t> FIntegers;
};
