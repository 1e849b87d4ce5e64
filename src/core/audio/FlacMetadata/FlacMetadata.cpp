/*
 * Drives libFLAC's stream decoder over a file just far enough to collect its metadata. The
 * container is probed first, to choose between the native and Ogg decoder set-up; libFLAC then
 * pulls bytes through readBytes and hands blocks and errors to the callbacks, which pass them to a
 * MetadataCollector. The collector writes straight into the Metadata being returned, so blocks
 * gathered before a failure remain in it.
 */
#include "audio/FlacMetadata/FlacMetadata.h"

#include "audio/FlacMetadata/OpenFile.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

namespace quenby::flac {

namespace {

// The client pointer given to libFLAC: the state its callbacks share during one readMetadata call.
struct Reading
{
    std::FILE* file;
    std::uint64_t consumed = 0; // bytes read from the start: the position, as nothing seeks
    MetadataCollector collector;
};

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                        void* client)
{
    auto& reading = *static_cast<Reading*>(client);
    // With no room in the buffer a read would return 0 and be mistaken for the end of the file.
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = std::fread(buffer, 1, *bytes, reading.file);
    reading.consumed += *bytes;
    // A short read still counts as success; the end or an error is reported by the next call,
    // which gets nothing.
    if (*bytes > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    return std::ferror(reading.file) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                     : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// libFLAC needs this to work out its decode position, from which audioStart is taken.
FLAC__StreamDecoderTellStatus tellPosition(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<Reading*>(client)->consumed;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool atEnd(const FLAC__StreamDecoder*, void* client)
{
    return std::feof(static_cast<Reading*>(client)->file) != 0;
}

FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame*,
                                       const FLAC__int32* const[], void*)
{
    // Never reached: reading stops at the end of the metadata.
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
{
    static_cast<Reading*>(client)->collector.take(*block);
}

// The collector's answer is dropped: an error that does not concern a metadata block leaves no
// mark here.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    static_cast<Reading*>(client)->collector.takeError(status);
}

struct DecoderDeleter
{
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

// Makes a deep copy, because libFLAC's block is only valid during the callback.
Picture pictureOf(const FLAC__StreamMetadata_Picture& block)
{
    Picture picture;
    picture.type = static_cast<std::uint32_t>(block.type);
    picture.mimeType = block.mime_type != nullptr ? block.mime_type : "";
    picture.description =
        block.description != nullptr ? reinterpret_cast<const char*>(block.description) : "";
    picture.width = block.width;
    picture.height = block.height;
    picture.depth = block.depth;
    picture.colors = block.colors;
    picture.data.assign(block.data, block.data + block.data_length);
    return picture;
}

void keepComments(const FLAC__StreamMetadata_VorbisComment& block, Metadata& into)
{
    for (FLAC__uint32 i = 0; i < block.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = block.comments[i];
        // The explicit length keeps null characters inside the string, so that the test below can
        // find them.
        std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
        const size_t equals = text.find('=');
        if (equals == 0 || equals == std::string::npos)
            continue;
        if (text.find('\0') != std::string::npos) {
            // The key is cut at whichever comes first, the null or the equals sign: a null after
            // "TITLE=" names TITLE, while one between A and B in "AB=x" names A.
            into.refusedKeys.push_back(text.substr(0, std::min(equals, text.find('\0'))));
            continue;
        }
        into.comments.push_back(std::move(text));
    }
}

} // namespace

void MetadataCollector::take(const FLAC__StreamMetadata& block)
{
    // An exception must not travel through libFLAC, whose C code called this. Comments stored
    // before memory ran out stay.
    try {
        switch (block.type) {
        case FLAC__METADATA_TYPE_STREAMINFO: {
            const FLAC__StreamMetadata_StreamInfo& info = block.data.stream_info;
            StreamInfo kept;
            kept.sampleRate = info.sample_rate;
            kept.channels = info.channels;
            kept.bitsPerSample = info.bits_per_sample;
            kept.totalSamples = info.total_samples;
            std::copy(std::begin(info.md5sum), std::end(info.md5sum), kept.audioMd5.begin());
            FInto.streamInfo = kept;
            break;
        }
        case FLAC__METADATA_TYPE_VORBIS_COMMENT:
            keepComments(block.data.vorbis_comment, FInto);
            break;
        case FLAC__METADATA_TYPE_PICTURE:
            FInto.pictures.push_back(pictureOf(block.data.picture));
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // A block too large to keep is treated as the damaged blocks are.
        FInto.damagedBlock = true;
    }
}

// Only BAD_METADATA is taken as a block's fault; for other errors nothing is recorded and the
// caller decides what they mean.
bool MetadataCollector::takeError(FLAC__StreamDecoderErrorStatus status)
{
    if (status != FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
        return false;
    FInto.damagedBlock = true;
    return true;
}

Metadata readMetadata(std::FILE* file, PictureChoice pictures)
{
    Metadata metadata;
    metadata.container = std::fseek(file, 0, SEEK_SET) == 0 ? probeContainer(file) : Container::None;
    // The probe leaves the position anywhere, and Reading counts from 0, so the file has to be
    // rewound before decoding.
    if (metadata.container == Container::None || std::fseek(file, 0, SEEK_SET) != 0) {
        metadata.problem = MetadataProblem::NotFlac;
        return metadata;
    }
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) {
        metadata.problem = MetadataProblem::Damaged;
        return metadata;
    }
    // By default libFLAC reports only STREAMINFO; other block types must be requested before init.
    FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (pictures == PictureChoice::Read)
        FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_PICTURE);
    Reading reading{file, 0, MetadataCollector(metadata)};
    const bool ogg = metadata.container == Container::Ogg;
    // The null arguments are the seek and length callbacks. Without seeking, libFLAC skips
    // unwanted blocks by reading through them, which keeps the consumed count equal to the file
    // position.
    const FLAC__StreamDecoderInitStatus started =
        ogg ? FLAC__stream_decoder_init_ogg_stream(decoder.get(), readBytes, nullptr, tellPosition, nullptr,
                                                   atEnd, onWrite, onMetadata, onError, &reading)
            : FLAC__stream_decoder_init_stream(decoder.get(), readBytes, nullptr, tellPosition, nullptr,
                                               atEnd, onWrite, onMetadata, onError, &reading);
    if (started != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        metadata.problem = MetadataProblem::Damaged;
        return metadata;
    }
    // At a damaged block libFLAC stops reading the metadata and goes on to look for the audio.
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) != 0;
    // When a damaged block was recorded, the failure is not reported as a problem, so the result
    // stays readable() with the blocks that preceded it.
    if (!read && !metadata.damagedBlock)
        metadata.problem = MetadataProblem::Damaged;
    FLAC__uint64 position = 0;
    // The decode position leaves out bytes libFLAC has buffered but not used. A file with only the
    // marker and STREAMINFO gives 4 + 4 + 34 = 42, while one that starts at a frame gives 2 - 2 =
    // 0.
    if (read && !ogg && FLAC__stream_decoder_get_decode_position(decoder.get(), &position)) {
        // A stream without metadata blocks is read up to its first frame's sync code, whose two
        // bytes the decoder has then taken.
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_READ_FRAME)
            position -= 2;
        metadata.audioStart = position;
    }
    FLAC__stream_decoder_finish(decoder.get());
    return metadata;
}

Metadata readMetadata(const char* path, PictureChoice pictures)
{
    std::FILE* file = openFile(path);
    if (file == nullptr) {
        Metadata metadata;
        metadata.problem = MetadataProblem::CannotOpen;
        return metadata;
    }
    Metadata metadata = readMetadata(file, pictures);
    // The metadata owns copies of everything, so nothing in it depends on the file staying open.
    std::fclose(file);
    return metadata;
}

} // namespace quenby::flac
