// The in-process MP3 encoder's entry point: argument checks around Mp3Encoder, which the encoder
// add-on's table then holds like any encoder.

#include "bassenc_mp3.h"

#include "AttachedEncoder.h"
#include "ErrorCode.h"
#include "Mp3Encoder.h"

#include <memory>
#include <new>

using quenby::audio::fail;

HENCODE BASS_Encode_MP3_StartWithOutput(DWORD handle, const char* options, DWORD flags, int output)
{
    if (options == nullptr || flags != BASS_ENCODE_AUTOFREE || output < 0)
        return fail(BASS_ERROR_ILLPARAM, HENCODE(0));
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(handle, &info))
        return 0; // the library has set the error
    try {
        return attachEncoder(std::make_unique<Mp3Encoder>(handle, info, options, output));
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HENCODE(0));
    }
}
