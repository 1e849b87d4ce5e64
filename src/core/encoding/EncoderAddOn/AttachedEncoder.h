#pragma once

// What the add-on's entry points (BASS_Encode_IsActive, _Stop, _StopSoon, _SetExitNotify, and the
// stream's release) need of an encoder attached to a stream, whatever does the encoding: a program
// fed through a pipe (Encoder) or a library in this process.

#include "encoding/EncoderAddOn/bassenc.h"

#include <memory>
#include <string>

class AttachedEncoder
{
public:
    explicit AttachedEncoder(DWORD stream) : FStream(stream) {}
    virtual ~AttachedEncoder() = default;
    AttachedEncoder(const AttachedEncoder&) = delete;
    AttachedEncoder& operator=(const AttachedEncoder&) = delete;

    DWORD stream() const { return FStream; }
    // One block pulled from the stream, in the stream's sample format (whole sample frames). Once
    // the encoder takes no more input, blocks are dropped.
    virtual void feed(const void* buffer, DWORD length) = 0;
    // False once the encoder takes no more input (it ended, failed or was stopped).
    virtual bool isActive() = 0;
    // Thread-safe, never waits for the stream: ends the encoder at once; a feed under way returns
    // soon after.
    virtual void abort() = 0;
    // Thread-safe: release() waits a moment only.
    virtual void hurry() = 0;
    // The end of the input: the encoder finishes the file, and tells how it ended.
    virtual BASS_ENCODE_EXIT release() = 0;

private:
    const DWORD FStream;
};

// Registers encoder under a new handle and attaches it to its stream, so that every block pulled
// from the stream reaches it and freeing the stream releases it. Returns the handle, or 0 with the
// library's error set (BASS_ERROR_HANDLE, BASS_ERROR_ALREADY...), the encoder then released.
HENCODE attachEncoder(std::unique_ptr<AttachedEncoder> encoder);

// Copies text into an exit record's last error line, cut at a character boundary.
void setLastErrorLine(BASS_ENCODE_EXIT& exit, const std::string& text);
