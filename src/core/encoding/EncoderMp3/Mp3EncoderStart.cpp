// The in-process MP3 encoder's entry point: argument checks around Mp3Encoder, which the encoder
// add-on's table then holds like any encoder.

#include "encoding/EncoderMp3/Mp3EncoderStart.h"

#include "audio/AudioLibrary/ErrorCode.h"
#include "encoding/EncoderAddOn/AttachedEncoder.h"
#include "encoding/EncoderMp3/Mp3Encoder.h"

#include <memory>
#include <new>

using quenby::audio::fail;

HENCODE startMp3Encoder(DWORD stream, const EncoderSettings& settings, int output)
{
    if (output < 0)
        return fail(BASS_ERROR_ILLPARAM, HENCODE(0));
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(stream, &info))
        return 0; // the library has set the error
    try {
        return attachEncoder(std::make_unique<Mp3Encoder>(stream, info, settings, output));
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HENCODE(0));
    }
}
