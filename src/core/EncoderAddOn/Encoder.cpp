#include "Encoder.h"

#include "AiffStream.h"

#include <algorithm>
#include <cstring>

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

BASS_ENCODE_EXIT Encoder::release()
{
    const EncoderExit ended = FProcess->finish();
    BASS_ENCODE_EXIT exit{};
    exit.cleanExit = ended.clean ? BASSTRUE : BASSFALSE;
    exit.exitCode = ended.exitCode;
    exit.ignoredEnd = ended.ignoredEnd ? BASSTRUE : BASSFALSE;
    exit.stoppedReading = ended.stoppedReading ? BASSTRUE : BASSFALSE;
    // Cut a long line at a character boundary: back up over UTF-8 continuation bytes.
    const std::string& line = ended.lastErrorLine;
    std::size_t length = std::min(line.size(), sizeof exit.lastErrorLine - 1);
    if (length < line.size()) {
        while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(exit.lastErrorLine, line.data(), length);
    exit.lastErrorLine[length] = '\0';
    return exit;
}
