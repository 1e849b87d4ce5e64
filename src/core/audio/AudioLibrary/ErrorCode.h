#pragma once

// The last error of the calling thread, as BASS_ErrorGetCode reports it.

namespace quenby::audio {

int lastError();
void setLastError(int code);

// Records code and returns result, so that a failing call reads as one statement.
template <typename T> T fail(int code, T result)
{
    setLastError(code);
    return result;
}

} // namespace quenby::audio
