#pragma once

// The C interface of a decoder plug-in (DecoderPlugin.h) over its C++ decoder, which has
//   static std::unique_ptr<Decoder> open(const char* utf8Path, uint32_t sampleFormat);  // null: not its file
//   const QuenbyDecoderFormat& format() const;
//   int64_t read(void* buffer, uint32_t length);
//   const char* vorbisComments() const;
//   const QuenbyDecoderPicture* picture(uint32_t index);
// No exception crosses it: a failure to allocate while opening is a file that cannot be opened,
// and while reading a picture, no picture.

#include "audio/AudioLibrary/DecoderPlugin.h"

#include <memory>

namespace quenby::audio {

template <class Decoder> struct DecoderPluginEntry
{
    static void* open(const char* utf8Path, uint32_t sampleFormat, QuenbyDecoderFormat* format)
    {
        if (utf8Path == nullptr || format == nullptr ||
            (sampleFormat != QUENBY_SAMPLE_INT16 && sampleFormat != QUENBY_SAMPLE_FLOAT &&
             sampleFormat != QUENBY_SAMPLE_SOURCE))
            return nullptr;
        try {
            std::unique_ptr<Decoder> decoder = Decoder::open(utf8Path, sampleFormat);
            if (!decoder)
                return nullptr;
            *format = decoder->format();
            return decoder.release();
        } catch (...) {
            return nullptr;
        }
    }

    static int64_t read(void* decoder, void* buffer, uint32_t length)
    {
        return static_cast<Decoder*>(decoder)->read(buffer, length);
    }

    static void close(void* decoder) { delete static_cast<Decoder*>(decoder); }

    static const char* vorbisComments(void* decoder)
    {
        return static_cast<const Decoder*>(decoder)->vorbisComments();
    }

    static const QuenbyDecoderPicture* picture(void* decoder, uint32_t index)
    {
        try {
            return static_cast<Decoder*>(decoder)->picture(index);
        } catch (...) {
            return nullptr;
        }
    }

    static constexpr QuenbyDecoderApi Api = {
        QUENBY_DECODER_ABI_VERSION, open, read, close, vorbisComments, picture};
};

} // namespace quenby::audio
