#pragma once

#include "audio/AudioLibrary/DecoderPlugin.h"
#include "audio/FlacMetadata/FlacMetadata.h"
#include "audio/FlacPlugin/PendingSamples.h"
#include "audio/FlacPlugin/SampleConverter.h"

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenby::flac {

// Decodes one FLAC or Ogg FLAC file into 16-bit or float interleaved output (see SampleConverter), and
// gives its Vorbis comments and pictures as the metadata reader (FlacMetadata.h) reads them: the
// comments on the way to the audio, the pictures only once someone asks for one.
// Every stream that the reference decoder plays is played the same way: a stream without
// STREAMINFO (one that starts right at a frame, or has other metadata blocks only) takes its
// format from its first frame; frames beyond the total that STREAMINFO states are decoded too. A
// damaged metadata block is left out with the blocks after it, as the metadata reader leaves it
// for every caller, and the frames after it decode (the reference decoder refuses a damaged
// comment block, which holds no audio).
// Any damage ends the stream with an error rather than a shorter or patched output: a libFLAC
// error report (lost sync, bad header, CRC mismatch), a frame that contradicts the format, fewer
// samples than STREAMINFO states, or an MD5 mismatch at the end. Once the stated total has been
// decoded, bytes that are not a frame (a trailing tag) end the stream cleanly; without a total
// they cannot be told from damaged audio and count as lost sync.
class FlacDecoder
{
public:
    // Returns null when the file cannot be opened or is not FLAC. The metadata is decoded here,
    // up to the first audio frame, so that the format is known.
    // sampleFormat: the output asked for (QUENBY_SAMPLE_...), which the format states once known.
    static std::unique_ptr<FlacDecoder> open(const char* utf8Path, uint32_t sampleFormat);
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    const QuenbyDecoderFormat& format() const { return FFormat; }
    // The read of DecoderPlugin.h: bytes written, 0 at the clean end, -1 after damage.
    int64_t read(void* buffer, uint32_t length);
    // The Vorbis comments as null-terminated "KEY=value" strings ending with an empty one; null
    // when the file has none.
    const char* vorbisComments() const { return FComments.empty() ? nullptr : FComments.c_str(); }
    // Picture index in file order, or null past the last. The first call reads the pictures from
    // the file; the records stay valid until the decoder goes.
    const QuenbyDecoderPicture* picture(uint32_t index);

private:
    enum class State
    {
        Decoding,
        Ended,
        Failed,
    };

    FlacDecoder(std::string path, uint32_t sampleFormat);
    bool start(std::FILE* file, bool ogg);
    // Takes the stream's format from STREAMINFO, or from the first frame when there is none.
    bool configure(const FLAC__StreamMetadata_StreamInfo& info);
    bool isPastStatedTotal() const;
    void keepComments();
    void decodeNextFrame();
    void finishStream();

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self);
    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self);

    FLAC__StreamDecoder* FDecoder;
    std::string FPath;
    Metadata FMetadata; // what the reader's rules keep of the blocks on the way to the audio
    MetadataCollector FCollector{FMetadata};
    bool FInMetadata = true; // until the first frame
    State FState = State::Decoding;
    bool FErrorReported = false;
    std::optional<FLAC__StreamMetadata_StreamInfo> FInfo;
    bool FHasStreamInfo = false;  // false: FInfo was made from the first frame
    const uint32_t FSampleFormat; // asked for
    bool FFloats = false;         // delivered, once the format is known
    std::optional<SampleConverter> FConverter;
    QuenbyDecoderFormat FFormat{};
    uint64_t FSamplesDecoded = 0;
    PendingSamples FPending; // of the last frame
    // Each comment followed by a null character; the string's own terminator ends the series.
    std::string FComments;
    std::optional<std::vector<Picture>> FPictures;
    std::vector<QuenbyDecoderPicture> FPictureRecords; // point into FPictures
};

} // namespace quenby::flac
