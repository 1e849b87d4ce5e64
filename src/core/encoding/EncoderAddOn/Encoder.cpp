/*
 * Converts blocks of stream samples to big-endian and writes them to the encoder program's input,
 * behind an AIFF header. writeHeader() has to run before the first feed(), because it sets the
 * sample format by which feed() converts. release() ends the input and turns the process's result
 * into the add-on's exit record.
 */
#include "encoding/EncoderAddOn/Encoder.h"

#include "encoding/EncoderAddOn/AiffStream.h"
#include "encoding/EncoderAddOn/PcmSamples.h"

#include <algorithm>

Encoder::Encoder(DWORD stream, std::unique_ptr<EncoderProcess> process)
    : AttachedEncoder(stream), FProcess(std::move(process))
{
}

void Encoder::writeHeader(const BASS_CHANNELINFO& info)
{
    FFloat = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    FSourceBits = info.origres;
    const unsigned bits = FFloat ? aiffBitsForSource(info.origres) : 16;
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
        // The buffers never shrink, so they may be longer than this block: count and bytes, not
        // size(), bound what is converted and written.
        FIntegers.resize(std::max(FIntegers.size(), count));
        floatsToLameIntegers(static_cast<const float*>(buffer), count, FSourceBits, FIntegers.data());
        // With FAiffBytes at 3, a 4096-byte block holds 1024 floats and becomes 3072 bytes.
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
    // Blocks until the program has ended; finish() may be called once only, and so may release().
    const EncoderExit ended = FProcess->finish();
    BASS_ENCODE_EXIT exit{};
    exit.cleanExit = ended.clean ? BASSTRUE : BASSFALSE;
    exit.exitCode = ended.exitCode;
    exit.ignoredEnd = ended.ignoredEnd ? BASSTRUE : BASSFALSE;
    exit.stoppedReading = ended.stoppedReading ? BASSTRUE : BASSFALSE;
    setLastErrorLine(exit, ended.lastErrorLine);
    return exit;
}
