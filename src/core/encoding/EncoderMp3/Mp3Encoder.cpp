#include "encoding/EncoderMp3/Mp3Encoder.h"

#include "encoding/EncoderAddOn/PcmSamples.h"
#include "encoding/EncoderMp3/LameSettings.h"
#include "encoding/EncoderMp3/Mp3Output.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// What the program hands the library at a time: one MPEG-1 frame of samples.
constexpr std::size_t ChunkFrames = 1152;
// LAME's own bound for the MP3 bytes of a call: 1.25 times the samples, plus 7200.
constexpr std::size_t Mp3BufferBytes = ChunkFrames * 5 / 4 + 7200;

// LAME's messages go nowhere (it would print them to the standard error), except its errors,
// whose last line says why settings were refused. Plain characters: a thread_local with a
// destructor reads freed memory when a worker ends on Windows (platform/ThreadExit).
using LameErrorLine = std::array<char, 512>;
static_assert(std::is_trivially_destructible_v<LameErrorLine>);
thread_local LameErrorLine lastLameError;

void ignoreMessage(const char*, va_list) {}

void keepError(const char* format, va_list arguments)
{
    LameErrorLine line;
    std::vsnprintf(line.data(), line.size(), format, arguments);
    std::size_t length = std::strlen(line.data());
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' '))
        --length;
    line[length] = '\0';
    if (length > 0)
        lastLameError = line;
}

} // namespace

Mp3Encoder::Mp3Encoder(DWORD stream, const BASS_CHANNELINFO& info, const EncoderSettings& settings,
                       int output)
    : AttachedEncoder(stream), FLame(lame_init()), FOutput(output),
      FFloat((info.flags & BASS_SAMPLE_FLOAT) != 0), FSourceBits(info.origres), FChannels(info.chans),
      FMp3(Mp3BufferBytes)
{
    if (FLame == nullptr)
        throw std::bad_alloc();
    lame_set_msgf(FLame, ignoreMessage);
    lame_set_debugf(FLame, ignoreMessage);
    lame_set_errorf(FLame, keepError);
    lame_set_in_samplerate(FLame, static_cast<int>(info.freq));
    lame_set_num_channels(FLame, static_cast<int>(info.chans));
    applyEncoderSettings(FLame, settings);
    lastLameError[0] = '\0';
    if (lame_init_params(FLame) < 0)
        failed(lastLameError[0] == '\0' ? std::string("LAME refuses the encoder settings")
                                        : std::string(lastLameError.data()));
}

Mp3Encoder::~Mp3Encoder()
{
    lame_close(FLame);
}

bool Mp3Encoder::isActive()
{
    return !FAborted && !FFailed && !FReleased;
}

void Mp3Encoder::failed(const std::string& reason)
{
    FReason = reason;
    FFailed = true;
}

bool Mp3Encoder::write(const unsigned char* data, std::size_t length)
{
    std::string reason;
    if (!writeAt(FOutput, FWritten, data, length, reason)) {
        failed("Error writing mp3 output: " + reason);
        return false;
    }
    FWritten += length;
    return true;
}

void Mp3Encoder::feed(const void* buffer, DWORD length)
{
    if (!isActive() || length == 0)
        return;
    if (!FFloat) {
        encodeShorts(static_cast<const std::int16_t*>(buffer), length / sizeof(std::int16_t) / FChannels);
        return;
    }
    const std::size_t count = length / sizeof(float);
    FInterleaved.resize(std::max(FInterleaved.size(), count));
    floatsToLameIntegers(static_cast<const float*>(buffer), count, FSourceBits, FInterleaved.data());
    encode(count / FChannels);
}

// 16-bit samples reach LAME as the stream gives them, interleaved: LAME scales a short exactly as
// it scales the same sample shifted into an int, so the frames are those of the float path's
// integers, with no copy of ours in between.
void Mp3Encoder::encodeShorts(const std::int16_t* samples, std::size_t frames)
{
    for (std::size_t start = 0; start < frames && isActive(); start += ChunkFrames) {
        const int n = static_cast<int>(std::min(ChunkFrames, frames - start));
        // LAME's interface takes the samples without const; it only reads them.
        auto* in = const_cast<short*>(samples + start * FChannels);
        const int bytes =
            FChannels == 2
                ? lame_encode_buffer_interleaved(FLame, in, n, FMp3.data(), static_cast<int>(FMp3.size()))
                : lame_encode_buffer(FLame, in, in, n, FMp3.data(), static_cast<int>(FMp3.size()));
        if (!emit(bytes))
            return;
    }
}

bool Mp3Encoder::emit(int bytes)
{
    if (bytes < 0) {
        failed("mp3 internal error:  error code=" + std::to_string(bytes));
        return false;
    }
    return write(FMp3.data(), static_cast<std::size_t>(bytes));
}

void Mp3Encoder::encode(std::size_t frames)
{
    FLeft.resize(ChunkFrames);
    FRight.resize(ChunkFrames);
    for (std::size_t start = 0; start < frames && isActive(); start += ChunkFrames) {
        const std::size_t n = std::min(ChunkFrames, frames - start);
        const std::int32_t* in = FInterleaved.data() + start * FChannels;
        for (std::size_t i = 0; i < n; ++i) {
            FLeft[i] = in[i * FChannels];
            FRight[i] = FChannels == 2 ? in[i * 2 + 1] : 0;
        }
        if (!emit(lame_encode_buffer_int(FLame, FLeft.data(), FRight.data(), static_cast<int>(n), FMp3.data(),
                                         static_cast<int>(FMp3.size()))))
            return;
    }
}

BASS_ENCODE_EXIT Mp3Encoder::release()
{
    BASS_ENCODE_EXIT exit{};
    exit.exitCode = -1;
    if (FReleased || FAborted)
        return exit;
    FReleased = true;
    if (!FFailed) {
        const int bytes = lame_encode_flush(FLame, FMp3.data(), static_cast<int>(FMp3.size()));
        if (bytes < 0)
            failed("mp3 internal error:  error code=" + std::to_string(bytes));
        else if (write(FMp3.data(), static_cast<std::size_t>(bytes))) {
            // The LAME/Info frame, with the counts and the ReplayGain now known, over the first
            // frame that held its place; none when the first frame had no room for it.
            const std::size_t tag = lame_get_lametag_frame(FLame, FMp3.data(), FMp3.size());
            std::string reason;
            if (tag > FMp3.size())
                failed("Error writing LAME-tag frame: buffer too small");
            else if (tag > 0 && !rewriteAt(FOutput, 0, FMp3.data(), tag, reason))
                failed("Error writing LAME-tag: " + reason);
        }
    }
    if (FAborted)
        return exit;
    exit.exitCode = FFailed ? 1 : 0;
    exit.cleanExit = FFailed ? BASSFALSE : BASSTRUE;
    setLastErrorLine(exit, FReason);
    return exit;
}
