#include "Encoder.h"

#include "AiffStream.h"

Encoder::Encoder(DWORD stream, std::unique_ptr<EncoderProcess> process)
    : FStream(stream), FProcess(std::move(process))
{
}

void Encoder::writeHeader(const BASS_CHANNELINFO& info)
{
    const auto header = makeAiffHeader(info.chans, info.freq);
    FProcess->write(header.data(), header.size());
}

void Encoder::feed(const void* buffer, DWORD length)
{
    if (length == 0)
        return;
    if (FBlock.size() < length)
        FBlock.resize(length);
    copyAsBigEndian16(static_cast<const unsigned char*>(buffer), length, FBlock.data());
    // A failed write means the encoder takes no more input; BASS_Encode_IsActive reports that.
    FProcess->write(FBlock.data(), length);
}
