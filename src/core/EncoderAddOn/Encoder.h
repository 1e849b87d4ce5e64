#pragma once

// One encoder attached to one stream: hands the encoder process an AIFF header and then every
// block pulled from the stream, as AIFF wants the samples (16-bit big-endian).

#include "EncoderProcess.h"
#include "bassenc.h"

#include <memory>
#include <vector>

class Encoder
{
public:
    Encoder(DWORD stream, std::unique_ptr<EncoderProcess> process);

    DWORD stream() const { return FStream; }
    // Writes the header that tells the encoder the channels and the rate of the samples to come.
    void writeHeader(const BASS_CHANNELINFO& info);
    // Hands one block of native-endian 16-bit samples to the encoder; the library delivers whole
    // sample frames. Once the encoder takes no more input, blocks are dropped.
    void feed(const void* buffer, DWORD length);
    bool isActive() { return FProcess->isRunning(); }
    // Thread-safe: ends the encoder at once; a feed that waits returns soon after.
    void abort() { FProcess->abort(); }
    // Thread-safe: release() waits a moment only.
    void hurry() { FProcess->hurry(); }
    // Closes the encoder's input and waits for it to exit.
    BASS_ENCODE_EXIT release();

private:
    const DWORD FStream;
    std::unique_ptr<EncoderProcess> FProcess;
    // Reused for every block; grows to the largest block once.
    std::vector<unsigned char> FBlock;
};
