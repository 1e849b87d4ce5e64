#include "audio/FlacPlugin/FlacDecoder.h"

#include "audio/FlacMetadata/ContainerProbe.h"
#include "audio/FlacMetadata/OpenFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quenby::flac {

namespace {
// A frame header can state one sample more than STREAMINFO's 16-bit maximum block size allows.
constexpr unsigned MaxFrameSamples = 65536;
} // namespace

FlacDecoder::FlacDecoder(std::string path, uint32_t sampleFormat)
    : FDecoder(FLAC__stream_decoder_new()), FPath(std::move(path)), FSampleFormat(sampleFormat)
{
    if (FDecoder == nullptr)
        throw std::bad_alloc();
}

FlacDecoder::~FlacDecoder()
{
    // Deleting finishes the decoder, which closes the file it owns.
    FLAC__stream_decoder_delete(FDecoder);
}

std::unique_ptr<FlacDecoder> FlacDecoder::open(const char* utf8Path, uint32_t sampleFormat)
{
    std::FILE* file = openFile(utf8Path);
    if (file == nullptr)
        return nullptr;
    const Container container = probeContainer(file);
    if (container == Container::None || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    std::unique_ptr<FlacDecoder> decoder;
    try {
        decoder.reset(new FlacDecoder(utf8Path, sampleFormat));
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (!decoder->start(file, container == Container::Ogg))
        return nullptr;
    return decoder;
}

bool FlacDecoder::start(std::FILE* file, bool ogg)
{
    FLAC__stream_decoder_set_md5_checking(FDecoder, true);
    FLAC__stream_decoder_set_metadata_respond(FDecoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    const FLAC__StreamDecoderInitStatus status =
        ogg ? FLAC__stream_decoder_init_ogg_FILE(FDecoder, file, onWrite, onMetadata, onError, this)
            : FLAC__stream_decoder_init_FILE(FDecoder, file, onWrite, onMetadata, onError, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // A decoder that failed to initialise has not taken the file.
        std::fclose(file);
        return false;
    }
    // At a damaged block libFLAC stops reading the metadata, and the frames are looked for after it.
    const bool metadataRead = FLAC__stream_decoder_process_until_end_of_metadata(FDecoder) != 0;
    if ((!metadataRead && !FMetadata.damagedBlock) || FErrorReported)
        return false;
    keepComments();
    FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(FDecoder);
    if (FInfo) {
        FHasStreamInfo = true;
        if (!configure(*FInfo))
            return false;
    } else {
        // No STREAMINFO: the first frame tells the format.
        if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME)
            return false;
        if (!FLAC__stream_decoder_process_single(FDecoder) || FErrorReported || !FConverter)
            return false;
        state = FLAC__stream_decoder_get_state(FDecoder);
    }
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME &&
        state != FLAC__STREAM_DECODER_END_OF_STREAM)
        return false;
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
        finishStream();
    return true;
}

bool FlacDecoder::configure(const FLAC__StreamMetadata_StreamInfo& info)
{
    if (info.channels < 1 || info.channels > SampleConverter::MaxChannels ||
        info.bits_per_sample < FLAC__MIN_BITS_PER_SAMPLE ||
        info.bits_per_sample > FLAC__MAX_BITS_PER_SAMPLE || info.sample_rate == 0)
        return false;
    FInfo = info;
    FConverter.emplace(info.channels, info.bits_per_sample);
    FFormat.sampleRate = info.sample_rate;
    FFormat.channels = FConverter->outputChannels();
    FFormat.sourceBits = info.bits_per_sample;
    FFloats = decodesToFloats(FSampleFormat, info.bits_per_sample);
    FFormat.sampleFormat = FFloats ? QUENBY_SAMPLE_FLOAT : QUENBY_SAMPLE_INT16;
    const size_t sampleBytes = FFloats ? sizeof(float) : sizeof(int16_t);
    FFormat.lengthBytes = info.total_samples * FFormat.channels * sampleBytes;
    return true;
}

bool FlacDecoder::isPastStatedTotal() const
{
    return FInfo && FInfo->total_samples != 0 && FSamplesDecoded >= FInfo->total_samples;
}

const QuenbyDecoderPicture* FlacDecoder::picture(uint32_t index)
{
    if (!FPictures) {
        // Read by the same rules as the comments; a damaged picture block is left out with the
        // blocks after it and never keeps the audio from being decoded.
        FPictures = readMetadata(FPath.c_str(), PictureChoice::Read).pictures;
        for (const Picture& picture : *FPictures) {
            FPictureRecords.push_back({picture.type, picture.mimeType.c_str(), picture.description.c_str(),
                                       picture.width, picture.height, picture.depth, picture.colors,
                                       static_cast<uint32_t>(picture.data.size()), picture.data.data()});
        }
    }
    return index < FPictureRecords.size() ? &FPictureRecords[index] : nullptr;
}

void FlacDecoder::keepComments()
{
    // Each comment holds a "=" and no null character (the reader's rules), so none ends the series.
    for (const std::string& comment : FMetadata.comments) {
        FComments += comment;
        FComments += '\0';
    }
}

int64_t FlacDecoder::read(void* buffer, uint32_t length)
{
    const size_t done = FPending.take(buffer, length, [this] {
        if (FState != State::Decoding)
            return false;
        decodeNextFrame();
        return true;
    });
    if (done > 0)
        return static_cast<int64_t>(done);
    return FState == State::Failed ? -1 : 0;
}

void FlacDecoder::decodeNextFrame()
{
    if (!FLAC__stream_decoder_process_single(FDecoder) || FErrorReported) {
        FState = State::Failed;
        return;
    }
    if (FLAC__stream_decoder_get_state(FDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
        finishStream();
}

void FlacDecoder::finishStream()
{
    const bool complete = FInfo->total_samples == 0 || FSamplesDecoded >= FInfo->total_samples;
    // finish() is where libFLAC compares the MD5 signature; an all-zero signature is not checked,
    // and without STREAMINFO there is none.
    const bool md5Matches = FLAC__stream_decoder_finish(FDecoder) || !FHasStreamInfo;
    FState = complete && md5Matches ? State::Ended : State::Failed;
}

FLAC__StreamDecoderWriteStatus FlacDecoder::onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* self)
{
    auto* d = static_cast<FlacDecoder*>(self);
    d->FInMetadata = false;
    const FLAC__FrameHeader& header = frame->header;
    if (!d->FInfo && !d->FErrorReported) {
        FLAC__StreamMetadata_StreamInfo info{};
        info.min_blocksize = info.max_blocksize = header.blocksize;
        info.sample_rate = header.sample_rate;
        info.channels = header.channels;
        info.bits_per_sample = header.bits_per_sample;
        if (!d->configure(info)) {
            d->FErrorReported = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }
    // libFLAC hands over a CRC-damaged frame as silence after reporting it; never let it through.
    if (d->FErrorReported || !d->FInfo || !d->FConverter || header.channels != d->FInfo->channels ||
        header.bits_per_sample != d->FInfo->bits_per_sample || header.sample_rate != d->FInfo->sample_rate ||
        header.blocksize > MaxFrameSamples) {
        d->FErrorReported = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    d->FPending.fill(*d->FConverter, buffer, header.blocksize, d->FFloats);
    d->FSamplesDecoded += header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
{
    auto* d = static_cast<FlacDecoder*>(self);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        d->FInfo = metadata->data.stream_info;
    d->FCollector.take(*metadata);
}

void FlacDecoder::onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
{
    auto* d = static_cast<FlacDecoder*>(self);
    // A damaged metadata block is left out as the reader leaves it; the audio is not affected.
    // The rest of a damaged block is passed over on the way to the first frame.
    if (d->FInMetadata &&
        (d->FCollector.takeError(status) ||
         (d->FMetadata.damagedBlock && status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)))
        return;
    // After the stated total, bytes that are no frame are a trailing tag, not lost audio.
    const bool trailingBytes = status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC ||
                               status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER;
    if (trailingBytes && d->isPastStatedTotal())
        return;
    d->FErrorReported = true;
}

} // namespace quenby::flac
