/*
 * Feeds an encoder program an AIFF header and then the stream's samples in big-endian order.
 * writeHeader must run before the first feed, because it settles the format and sample width by
 * which feed converts each block. release ends the input and turns the process's result into the
 * exit record.
 */
#include "Encoder.h"

#include "AiffStream.h"
#include "PcmSamples.h"

#include <algorithm>
#include <cstring>

Encoder::Encoder(DWORD stream, std::unique_ptr<EncoderProcess> process)
    : AttachedEncoder(stream), FProcess(std::move(process))
{
}

void Encoder::writeHeader(const BASS_CHANNELINFO& info)
{
    FFloat = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    FSourceBits = info.origres;
    const unsigned bits = FFloat ? aiffBitsForSource(info.origres) : 16;
    // Must match the width stated in the header, or the encoder would split the samples at the
    // wrong bytes.
    FAiffBytes = bits / 8;
    const auto header = makeAiffHeader(info.chans, info.freq, bits);
    FProcess->write(header.data(), header.size());
}

void Encoder::feed(const void* buffer, DWORD length)
{
    if (length == 0)
        return;
    std::size_t bytes = length;
    if (FFloat) {
        const std::size_t count = length / sizeof(float);
        // The buffers never shrink, so a short block leaves old samples past its end; bytes, not
        // FBlock.size(), bounds the write.
        FIntegers.resize(std::max(FIntegers.size(), count));
        floatsToLameIntegers(static_cast<const float*>(buffer), count, FSourceBits, FIntegers.data());
        // With FAiffBytes at 3, 4096 bytes of floats are 1024 samples and become 3072 bytes.
        bytes = count * FAiffBytes;
        FBlock.resize(std::max(FBlock.size(), bytes));
        copyTopBytesBigEndian(FIntegers.data(), count, FAiffBytes, FBlock.data());
    } else {
        FBlock.resize(std::max(FBlock.size(), bytes));
        copyAsBigEndian16(static_cast<const unsigned char*>(buffer), length, FBlock.data());
    }
    // A failed write means the encoder takes no more input; BASS_Encode_IsActive reports that.
    FProcess->write(FBlock.data(), bytes);
}

BASS_ENCODE_EXIT Encoder::release()
{
    // Blocks until the program has ended; finish() allows one call, so release() does too.
    const EncoderExit ended = FProcess->finish();
    BASS_ENCODE_EXIT exit{};
    exit.cleanExit = ended.clean ? BASSTRUE : BASSFALSE;
    exit.exitCode = ended.exitCode;
    exit.ignoredEnd = ended.ignoredEnd ? BASSTRUE : BASSFALSE;
    exit.stoppedReading = ended.stoppedReading ? BASSTRUE : BASSFALSE;
    setLastErrorLine(exit, ended.lastErrorLine);
    return exit;
}

void setLastErrorLine(BASS_ENCODE_EXIT& exit, const std::string& line)
{
    // Cut a long line at a character boundary: back up over UTF-8 continuation bytes.
    std::size_t length = std::min(line.size(), sizeof exit.lastErrorLine - 1);
    if (length < line.size()) {
        // line[length] is the first byte dropped: a cut after two bytes of a three-byte character
        // backs up two, dropping it whole.
        while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(exit.lastErrorLine, line.data(), length);
    exit.lastErrorLine[length] = '\0';
}
