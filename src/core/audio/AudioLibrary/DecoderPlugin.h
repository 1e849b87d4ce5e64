#pragma once

// The binary interface between the audio library and a decoder plug-in (a shared library loaded
// by BASS_PluginLoad). Plain C so that a plug-in can be built by any compiler.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENBY_DECODER_ABI_VERSION 4

/* The sample formats a decoder delivers, chosen at open. */
#define QUENBY_SAMPLE_INT16 0 /* 16-bit signed */
#define QUENBY_SAMPLE_FLOAT 1 /* 32-bit IEEE float, full scale at +-1.0 */
/* The source's full resolution in the cheaper form: QUENBY_SAMPLE_INT16 for a source of 9 to 16
   bits, which 16-bit samples hold exactly, QUENBY_SAMPLE_FLOAT for any other. */
#define QUENBY_SAMPLE_SOURCE 2

typedef struct QuenbyDecoderFormat
{
    uint32_t sampleRate;
    uint32_t channels;     /* of the output: 1 or 2 */
    uint64_t lengthBytes;  /* of the output in the format asked for; 0 when the file does not tell */
    uint32_t sourceBits;   /* bits per sample of the source */
    uint32_t sampleFormat; /* what the decoder delivers: QUENBY_SAMPLE_INT16 or QUENBY_SAMPLE_FLOAT */
} QuenbyDecoderFormat;

/* An embedded picture, with the fields of a FLAC PICTURE block. */
typedef struct QuenbyDecoderPicture
{
    uint32_t type;           /* ID3v2 APIC picture type: 3 is the front cover */
    const char* mimeType;    /* for example "image/jpeg"; may be empty */
    const char* description; /* UTF-8 */
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t colors;
    uint32_t length; /* of data, in bytes */
    const void* data;
} QuenbyDecoderPicture;

typedef struct QuenbyDecoderApi
{
    uint32_t abiVersion; /* QUENBY_DECODER_ABI_VERSION */
    /* Opens a UTF-8 path to decode into sampleFormat (QUENBY_SAMPLE_...). Returns NULL when the
       file is not of this plug-in's format or cannot be read, or the format is unknown. */
    void* (*open)(const char* utf8Path, uint32_t sampleFormat, QuenbyDecoderFormat* format);
    /* Fills buffer with up to length bytes of native-endian interleaved samples in the format
       asked for at open, whole samples only.
       Returns the count (> 0), 0 at a clean end of the stream, or -1 when a decode error ended it;
       after 0 or -1 every further call returns the same. */
    int64_t (*read)(void* decoder, void* buffer, uint32_t length);
    void (*close)(void* decoder);
    /* The file's Vorbis comments: "KEY=value" UTF-8 strings, each ending with a null character,
       the series ending with an empty string. NULL when the file has none. Owned by the decoder,
       valid until close. */
    const char* (*vorbisComments)(void* decoder);
    /* The file's picture number index (0 for the first, in file order), or NULL past the last.
       Owned by the decoder, valid until close. */
    const struct QuenbyDecoderPicture* (*picture)(void* decoder, uint32_t index);
} QuenbyDecoderApi;

#if defined(_WIN32)
#define QUENBY_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QUENBY_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#define QUENBY_DECODER_ENTRY "QuenbyGetDecoder"
typedef const QuenbyDecoderApi* (*QuenbyGetDecoderFn)(void);

#ifdef __cplusplus
}
#endif
