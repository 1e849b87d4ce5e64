#pragma once

#include "DecoderPlugin.h"
#include "SampleConverter.h"

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quenby::flac {

// Decodes one FLAC or Ogg FLAC file into 16-bit interleaved output (see SampleConverter).
// Any damage ends the stream with an error rather than a shorter or patched output: a libFLAC
// error report (lost sync, bad header, CRC mismatch), a frame that contradicts STREAMINFO, fewer
// or more samples than STREAMINFO states, or an MD5 mismatch at the end. Bytes after the last
// frame (a trailing tag) are left unread when STREAMINFO states the total; without a total they
// cannot be told from damaged audio and count as lost sync.
class FlacDecoder
{
public:
    // Returns null when the file cannot be opened or is not FLAC. The metadata is decoded here,
    // up to the first audio frame, so that the format is known.
    static std::unique_ptr<FlacDecoder> open(const char* utf8Path);
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    const QuenbyDecoderFormat& format() const { return FFormat; }
    // The read of DecoderPlugin.h: bytes written, 0 at the clean end, -1 after damage.
    int64_t read(void* buffer, uint32_t length);

private:
    enum class State
    {
        Decoding,
        Ended,
        Failed,
    };

    FlacDecoder();
    bool start(std::FILE* file, bool ogg);
    void decodeNextFrame();
    void finishStream();

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self);
    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self);

    FLAC__StreamDecoder* FDecoder;
    State FState = State::Decoding;
    bool FErrorReported = false;
    std::optional<FLAC__StreamMetadata_StreamInfo> FInfo;
    std::optional<SampleConverter> FConverter;
    QuenbyDecoderFormat FFormat{};
    uint64_t FSamplesDecoded = 0;
    // The converted samples of the last frame; the caller takes them in pieces of any size.
    std::vector<int16_t> FPending;
    size_t FPendingBegin = 0; // in bytes
    size_t FPendingEnd = 0;
};

} // namespace quenby::flac
