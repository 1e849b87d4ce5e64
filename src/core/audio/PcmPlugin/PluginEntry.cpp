// The C entry point of the plug-in. No exception may cross it: a failure to allocate while
// opening is reported as a file that cannot be opened.

#include "audio/AudioLibrary/DecoderPlugin.h"
#include "audio/PcmPlugin/PcmDecoder.h"

using quenby::pcm::PcmDecoder;

namespace {

void* openDecoder(const char* utf8Path, uint32_t sampleFormat, QuenbyDecoderFormat* format)
{
    if (utf8Path == nullptr || format == nullptr ||
        (sampleFormat != QUENBY_SAMPLE_INT16 && sampleFormat != QUENBY_SAMPLE_FLOAT))
        return nullptr;
    try {
        std::unique_ptr<PcmDecoder> decoder = PcmDecoder::open(utf8Path, sampleFormat == QUENBY_SAMPLE_FLOAT);
        if (!decoder)
            return nullptr;
        *format = decoder->format();
        return decoder.release();
    } catch (...) {
        return nullptr;
    }
}

int64_t readDecoder(void* decoder, void* buffer, uint32_t length)
{
    return static_cast<PcmDecoder*>(decoder)->read(buffer, length);
}

void closeDecoder(void* decoder)
{
    delete static_cast<PcmDecoder*>(decoder);
}

// A WAV or AIFF file's tags (LIST/INFO, an ID3 chunk) are read by the tag reader, with TagLib:
// the stream gives none.
const char* vorbisComments(void*)
{
    return nullptr;
}

const QuenbyDecoderPicture* picture(void*, uint32_t)
{
    return nullptr;
}

constexpr QuenbyDecoderApi Api = {
    QUENBY_DECODER_ABI_VERSION, openDecoder, readDecoder, closeDecoder, vorbisComments, picture};

} // namespace

extern "C" QUENBY_PLUGIN_EXPORT const QuenbyDecoderApi* QuenbyGetDecoder(void)
{
    return &Api;
}
