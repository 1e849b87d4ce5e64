#pragma once

// The audio library: decode-only streams over decoder plug-ins, with the operations and flag
// values the program calls. Handles are 32-bit numbers; 0 means failure, and the reason of the
// last failure on the calling thread is kept for BASS_ErrorGetCode.

#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using HSTREAM = DWORD;
using HPLUGIN = DWORD;
using HDSP = DWORD;

inline constexpr BOOL BASSTRUE = 1;
inline constexpr BOOL BASSFALSE = 0;

// Flags
inline constexpr DWORD BASS_UNICODE = 0x80000000; // file names are UTF-16 (char16_t) strings
// The file is decoded on a thread of the stream's own, a few blocks ahead of the reader.
inline constexpr DWORD BASS_ASYNCFILE = 0x40000000;
inline constexpr DWORD BASS_STREAM_DECODE = 0x200000;
// The stream decodes to 32-bit float samples, full scale at +-1.0, instead of 16-bit integers:
// the source's full resolution (a source sample is scaled by 1/2^(bits-1), exact up to 24 bits).
inline constexpr DWORD BASS_SAMPLE_FLOAT = 0x100;
// With BASS_SAMPLE_FLOAT: a source of 9 to 16 bits decodes to 16-bit integers instead, which hold
// each of its samples exactly and cost less to pass on; BASS_ChannelGetInfo tells which a stream
// gives.
inline constexpr DWORD BASS_SAMPLE_KEEP16 = 0x1000;
inline constexpr DWORD BASS_CONFIG_UPDATEPERIOD = 1;
inline constexpr DWORD BASS_POS_BYTE = 0;

// BASS_ChannelIsActive results
inline constexpr DWORD BASS_ACTIVE_STOPPED = 0;
inline constexpr DWORD BASS_ACTIVE_PLAYING = 1;

// Error codes
inline constexpr int BASS_OK = 0;
inline constexpr int BASS_ERROR_MEM = 1;
inline constexpr int BASS_ERROR_FILEOPEN = 2; // the file (or the encoder program) cannot be opened
inline constexpr int BASS_ERROR_HANDLE = 5;
inline constexpr int BASS_ERROR_INIT = 8; // BASS_Init has not been called
inline constexpr int BASS_ERROR_ALREADY = 14;
inline constexpr int BASS_ERROR_ILLPARAM = 20;
inline constexpr int BASS_ERROR_CREATE = 33;   // a process or thread could not be created
inline constexpr int BASS_ERROR_NOTAVAIL = 37; // the requested tags are not in the file
inline constexpr int BASS_ERROR_FILEFORM = 41; // no loaded plug-in can decode the file
inline constexpr int BASS_ERROR_ENDED = 45;
inline constexpr int BASS_ERROR_DECODE = 48; // the source is damaged (see BASS_ChannelGetDecodeError)
inline constexpr int BASS_ERROR_UNKNOWN = -1;

BOOL BASS_SetConfig(DWORD option, DWORD value);
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* dsguid);
BOOL BASS_Free();
int BASS_ErrorGetCode();

// file: a UTF-8 path, or a UTF-16 (char16_t) path with BASS_UNICODE.
HPLUGIN BASS_PluginLoad(const void* file, DWORD flags);
BOOL BASS_PluginFree(HPLUGIN handle); // 0 frees every plug-in

// Only BASS_STREAM_DECODE streams exist. mem must be false; offset and length must be 0.
// BASS_SAMPLE_FLOAT chooses float samples; positions and lengths are then bytes of floats.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// Frees the stream and everything attached to it (an auto-free encoder is closed and waited for).
BOOL BASS_StreamFree(HSTREAM handle);

// BASS_ACTIVE_PLAYING while data remains, BASS_ACTIVE_STOPPED once the stream has ended, also
// when it ended on a decode error.
DWORD BASS_ChannelIsActive(DWORD handle);
// Decodes up to length bytes of interleaved samples (mono or stereo): 16-bit signed, or 32-bit
// float for a BASS_SAMPLE_FLOAT stream; always whole sample frames. Returns the
// count written, or (DWORD)-1 with BASS_ERROR_ENDED at the end or BASS_ERROR_DECODE on damage.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Bytes of decoded output; the length is 0 when the file does not tell it. (QWORD)-1 on error.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);

// Our addition: BASS_OK while the stream decodes cleanly, BASS_ERROR_DECODE once a decode error
// (lost sync, CRC mismatch, bad header, truncated file, MD5 mismatch) has ended it.
int BASS_ChannelGetDecodeError(DWORD handle);

// BASS_ChannelGetTags kinds
inline constexpr DWORD BASS_TAG_OGG = 2;                // Vorbis comments
inline constexpr DWORD BASS_TAG_FLAC_PICTURE = 0x12000; // + index: a TAG_FLAC_PICTURE

struct TAG_FLAC_PICTURE
{
    DWORD apic;       // ID3v2 APIC picture type: 3 is the front cover
    const char* mime; // for example "image/jpeg"; may be empty
    const char* desc; // UTF-8
    DWORD width;
    DWORD height;
    DWORD depth;
    DWORD colors;
    DWORD length; // of data, in bytes
    const void* data;
};

// BASS_TAG_OGG: the Vorbis comments as "KEY=value" UTF-8 strings, each null-terminated, the
// series ending with an empty string. BASS_TAG_FLAC_PICTURE + n: the file's picture n (0 for
// the first, in file order) as a const TAG_FLAC_PICTURE*. Null with BASS_ERROR_NOTAVAIL when the
// file has no such tags. The memory belongs to the stream and stays valid until it is freed.
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);

struct BASS_CHANNELINFO
{
    DWORD freq;    // sample rate of the output
    DWORD chans;   // 1 or 2
    DWORD flags;   // BASS_SAMPLE_FLOAT when the stream delivers float samples
    DWORD origres; // bits per sample of the source
};
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);

// Attachments let the encoder add-on see every block pulled from a stream and be released with
// it. A stream holds at most one attachment.
struct BASS_STREAM_ATTACHMENT
{
    // Called with every block that BASS_ChannelGetData returns, before it returns.
    void (*onData)(void* context, const void* buffer, DWORD length);
    // Called once, when the stream is freed.
    void (*onFree)(void* context);
    void* context;
};
BOOL BASS_ChannelSetAttachment(DWORD handle, const BASS_STREAM_ATTACHMENT* attachment);

// Sample hooks: proc is called with every block that BASS_ChannelGetData decodes, before the
// attachment sees it and before it is returned, and may change the samples in place (length in
// bytes, the stream's sample format). Hooks of higher priority run first; hooks of one priority in
// the order they were set. They stay until the stream is freed. 0 on failure.
using DSPPROC = void(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
