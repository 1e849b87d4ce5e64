/*
 * Decodes a FLAC or Ogg FLAC file on demand. open checks the container and start decodes the
 * metadata, which fixes the output format; after that, read hands out converted bytes from
 * FPending and has another frame decoded when they run out. libFLAC delivers its results through
 * the static callbacks during those calls, so FPending, FInfo and FErrorReported may have changed
 * when a call returns. FErrorReported is never reset, and finishStream gives the final verdict on
 * length and signature.
 */
#include "FlacDecoder.h"

#include "ContainerProbe.h"
#include "OpenFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quenby::flac {

FlacDecoder::FlacDecoder() : FDecoder(FLAC__stream_decoder_new())
{
    if (FDecoder == nullptr)
        throw std::bad_alloc();
}

FlacDecoder::~FlacDecoder()
{
    // Deleting finishes the decoder, which closes the file it owns.
    FLAC__stream_decoder_delete(FDecoder);
}

std::unique_ptr<FlacDecoder> FlacDecoder::open(const char* utf8Path)
{
    std::FILE* file = openFile(utf8Path);
    if (file == nullptr)
        return nullptr;
    const Container container = probeContainer(file);
    // Decoding has to begin at the first byte, wherever the probe left the file position.
    if (container == Container::None || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    std::unique_ptr<FlacDecoder> decoder;
    try {
        decoder.reset(new FlacDecoder());
    } catch (...) {
        // Nothing owns the file until start hands it to libFLAC, so a failed construction has to
        // close it here.
        std::fclose(file);
        throw;
    }
    // Whether start fails before or after libFLAC takes the file, it is closed by start or by the
    // destructor; closing it here would close it twice.
    if (!decoder->start(file, container == Container::Ogg))
        return nullptr;
    return decoder;
}

bool FlacDecoder::start(std::FILE* file, bool ogg)
{
    // libFLAC accepts this setting only before initialisation.
    FLAC__stream_decoder_set_md5_checking(FDecoder, true);
    const FLAC__StreamDecoderInitStatus status =
        ogg ? FLAC__stream_decoder_init_ogg_FILE(FDecoder, file, onWrite, onMetadata, onError, this)
            : FLAC__stream_decoder_init_FILE(FDecoder, file, onWrite, onMetadata, onError, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // A decoder that failed to initialise has not taken the file.
        std::fclose(file);
        return false;
    }
    // The call can return true although onError was called, so the flag is tested too. FInfo is
    // empty when no STREAMINFO block came.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(FDecoder) || FErrorReported || !FInfo)
        return false;
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(FDecoder);
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_END_OF_STREAM)
        return false;
    const FLAC__StreamMetadata_StreamInfo& info = *FInfo;
    if (info.channels < 1 || info.channels > SampleConverter::kMaxChannels ||
        info.bits_per_sample < FLAC__MIN_BITS_PER_SAMPLE ||
        info.bits_per_sample > FLAC__MAX_BITS_PER_SAMPLE || info.sample_rate == 0)
        return false;

    // onWrite refuses frames while there is no converter, so this must precede the first audio
    // frame.
    FConverter.emplace(info.channels, info.bits_per_sample);
    FFormat.sampleRate = info.sample_rate;
    FFormat.channels = FConverter->outputChannels();
    // Two bytes per 16-bit sample: 44100 samples in two output channels give 176400 bytes. An
    // unstated total (0) gives length 0.
    FFormat.lengthBytes = info.total_samples * FFormat.channels * 2;
    // Room for the largest frame FLAC allows, so no frame ever needs a bigger buffer.
    FPending.resize(size_t{FLAC__MAX_BLOCK_SIZE} * FFormat.channels);
    // The file ends after its metadata. If STREAMINFO states samples, this sets Failed, yet start
    // succeeds and the first read returns -1.
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
        finishStream();
    return true;
}

int64_t FlacDecoder::read(void* buffer, uint32_t length)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // A request may span frames. With two output channels, a frame of 4096 samples holds 16384
    // bytes: a first read of 10000 leaves 6384, and a second takes those and 3616 from the next
    // frame. Pending bytes go out before FState is looked at, so samples decoded ahead of a
    // failure are still delivered.
    while (done < length) {
        if (FPendingBegin < FPendingEnd) {
            const size_t n = std::min<size_t>(length - done, FPendingEnd - FPendingBegin);
            std::memcpy(out + done, reinterpret_cast<const unsigned char*>(FPending.data()) + FPendingBegin,
                        n);
            FPendingBegin += n;
            done += n;
        } else if (FState == State::Decoding) {
            decodeNextFrame();
        } else {
            break;
        }
    }
    if (done > 0)
        return static_cast<int64_t>(done);
    // Reached only when nothing was copied: a failure met after some bytes were copied is reported
    // by the next call.
    return FState == State::Failed ? -1 : 0;
}

void FlacDecoder::decodeNextFrame()
{
    if (!FLAC__stream_decoder_process_single(FDecoder) || FErrorReported) {
        FState = State::Failed;
        return;
    }
    // Once the stated total has been decoded the audio is complete: whatever follows (an ID3v1
    // tag, say) is not searched for frames, which libFLAC would report as lost sync.
    const bool allDecoded = FInfo->total_samples != 0 && FSamplesDecoded >= FInfo->total_samples;
    if (allDecoded || FLAC__stream_decoder_get_state(FDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
        finishStream();
}

void FlacDecoder::finishStream()
{
    // A total of 0 means unknown, so any count passes. With 100000 stated, both 98304 and 102400
    // decoded samples fail.
    const bool complete = FInfo->total_samples == 0 || FSamplesDecoded == FInfo->total_samples;
    // finish() is where libFLAC compares the MD5 signature; an all-zero signature is not checked.
    const bool md5Matches = FLAC__stream_decoder_finish(FDecoder);
    FState = complete && md5Matches ? State::Ended : State::Failed;
}

FLAC__StreamDecoderWriteStatus FlacDecoder::onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* self)
{
    auto* d = static_cast<FlacDecoder*>(self);
    const FLAC__FrameHeader& header = frame->header;
    // libFLAC hands over a CRC-damaged frame as silence after reporting it; never let it through.
    if (d->FErrorReported || !d->FInfo || !d->FConverter || header.channels != d->FInfo->channels ||
        header.bits_per_sample != d->FInfo->bits_per_sample || header.sample_rate != d->FInfo->sample_rate ||
        header.blocksize > FLAC__MAX_BLOCK_SIZE) {
        // The converter was built for STREAMINFO's channels and bit depth and FPending for the
        // largest block, so a frame that differs cannot be converted. Setting the flag makes the
        // failure last.
        d->FErrorReported = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    d->FConverter->convert(buffer, header.blocksize, d->FPending.data());
    // Overwriting loses nothing, because read asks for a frame only when the pending bytes are
    // used up.
    d->FPendingBegin = 0;
    d->FPendingEnd = size_t{header.blocksize} * d->FFormat.channels * sizeof(int16_t);
    // Counted per channel, as total_samples is, not per interleaved value.
    d->FSamplesDecoded += header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
{
    // The metadata belongs to libFLAC and is valid only during the callback, so the struct is
    // copied.
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacDecoder*>(self)->FInfo = metadata->data.stream_info;
}

void FlacDecoder::onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
{
    // This callback has no return value to stop libFLAC with; the flag is what start, onWrite and
    // decodeNextFrame act on.
    static_cast<FlacDecoder*>(self)->FErrorReported = true;
}

} // namespace quenby::flac
