/*
 * Keeps one error code per thread, so concurrent callers never overwrite each other's result.
 */
#include "audio/AudioLibrary/ErrorCode.h"

#include "audio/AudioLibrary/bass.h"

namespace quenby::audio {

namespace {
thread_local int tLastError = BASS_OK;
}

int lastError()
{
    return tLastError;
}

void setLastError(int code)
{
    tLastError = code;
}

} // namespace quenby::audio
