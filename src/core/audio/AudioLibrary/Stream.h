#pragma once

#include "audio/AudioLibrary/DecoderPlugin.h"
#include "audio/AudioLibrary/ReadAhead.h"
#include "audio/AudioLibrary/bass.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quenby::audio {

class LoadedPlugin;

// One decode-only stream over a plug-in decoder. It reads a little ahead of the caller, so the
// end of the audio (or a decode error) is known right after the block that carried the last
// samples: a caller that tests whether the stream is active after every block never needs an
// extra, empty pull to find the end.
class Stream
{
public:
    // floats: the decoder was opened for QUENBY_SAMPLE_FLOAT. decodeAhead (BASS_ASYNCFILE): the
    // decoder runs on a thread of its own, ahead of the reader (ReadAhead).
    Stream(std::shared_ptr<const LoadedPlugin> plugin, void* decoder, const QuenbyDecoderFormat& format,
           bool floats, bool decodeAhead = false);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Every member below requires mutex() to be held. The mutex is recursive so that an
    // attachment's callbacks may call back into the library for the same stream.
    std::recursive_mutex& mutex() { return FMutex; }

    bool isFreed() const { return FDecoder == nullptr; }
    // BASS_ChannelGetData: the count written (a whole number of sample frames), or (DWORD)-1 with
    // error set to BASS_ERROR_ENDED or BASS_ERROR_DECODE once nothing remains.
    DWORD read(void* buffer, DWORD length, int& error, DWORD channel);
    bool isActive() const;
    bool hasDecodeError() const { return FEnd == End::Damaged; }
    QWORD position() const { return FPosition; }
    QWORD length() const { return FFormat.lengthBytes; }
    const QuenbyDecoderFormat& format() const { return FFormat; }
    bool isFloat() const { return FFloat; }

    // BASS_ChannelGetTags: null when the decoder has no such tags.
    const char* tags(DWORD kind);

    bool hasAttachment() const { return FAttachment.has_value(); }
    void attach(const BASS_STREAM_ATTACHMENT& attachment) { FAttachment = attachment; }
    // BASS_ChannelSetDSP: the hook's handle, unique within this stream.
    HDSP addHook(DSPPROC* proc, void* user, int priority);
    // Tells the attachment that the stream goes away, then closes the decoder. Idempotent.
    void free();

private:
    enum class End
    {
        None,
        Clean,
        Damaged,
    };

    // Reads from the decoder into buffer; 0 once the decoder has ended, recording how it ended.
    DWORD pull(unsigned char* buffer, DWORD length);
    const char* decoderTags(DWORD kind);

    std::recursive_mutex FMutex;
    std::shared_ptr<const LoadedPlugin> FPlugin;
    void* FDecoder;
    QuenbyDecoderFormat FFormat;
    bool FFloat;
    End FEnd = End::None;
    QWORD FPosition = 0;
    // Read-ahead: bytes the decoder delivered that the caller has not taken yet.
    std::vector<unsigned char> FAhead;
    size_t FAheadBegin = 0;
    size_t FAheadEnd = 0;
    std::unique_ptr<ReadAhead> FReadAhead; // with decodeAhead, until the decoder is closed
    std::optional<BASS_STREAM_ATTACHMENT> FAttachment;
    struct Hook
    {
        HDSP handle;
        DSPPROC* proc;
        void* user;
        int priority;
    };
    // In the order they run.
    std::vector<Hook> FHooks;
    // The pictures asked for so far, by index; the decoder owns what they point to.
    // A map, so that a record handed out never moves.
    std::map<DWORD, TAG_FLAC_PICTURE> FPictures;
};

} // namespace quenby::audio
