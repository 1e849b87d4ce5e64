#pragma once

// What a FLAC or Ogg FLAC file says about itself in its metadata blocks: its stream information,
// its Vorbis comments and (only when asked) its pictures, read by libFLAC's stream decoder. This is
// the one reader of that metadata: the FLAC plug-in, the MP3's tag writer and the kept-in-step copy
// all take it from here, so a file reads the same everywhere. Free of Qt, as the plug-in is.
//
// The rules, the same for every caller:
// - Any file the plug-in decodes is read: native FLAC (also behind ID3v2 tags, or starting right
//   at a frame) and Ogg FLAC; anything else is NotFlac, libFLAC is never given it.
// - A damaged block (one that libFLAC refuses, for example a length that runs past the block) is
//   left out together with the blocks after it, as the reference decoder leaves them; what came
//   before it is kept and damagedBlock is set. The audio is not affected.
// - A comment without "=" or without a key is no comment and is left out. A comment whose value
//   holds a null character is left out, and its key is named in refusedKeys: one reader that
//   stops at the null would lose the rest, another would not.

#include "audio/FlacMetadata/ContainerProbe.h"

#include <FLAC/format.h>
#include <FLAC/stream_decoder.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quenby::flac {

struct StreamInfo
{
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t totalSamples = 0;           // 0 when the file does not tell
    std::array<unsigned char, 16> audioMd5{}; // all zero when the encoder left it out

    bool hasAudioMd5() const { return audioMd5 != std::array<unsigned char, 16>{}; }
};

struct Picture
{
    std::uint32_t type = 0; // as in ID3v2's APIC frame: 3 front cover, 4 back cover, ...
    std::string mimeType;
    std::string description; // UTF-8
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t colors = 0;
    std::vector<unsigned char> data;
};

enum class MetadataProblem
{
    None,
    CannotOpen, // missing, unreadable, or not a regular file
    NotFlac,    // neither FLAC nor Ogg FLAC
    Damaged,    // FLAC, but libFLAC cannot read through its metadata at all
};

struct Metadata
{
    MetadataProblem problem = MetadataProblem::None;
    Container container = Container::None;
    // Absent for a stream that has no STREAMINFO block (one that starts right at a frame).
    std::optional<StreamInfo> streamInfo;
    // Each comment as stored, "KEY=value" in UTF-8 (not checked), in file order.
    std::vector<std::string> comments;
    std::vector<std::string> refusedKeys; // comments left out for a null character in the value
    std::vector<Picture> pictures;        // only when asked for, in file order
    bool damagedBlock = false;
    // Native FLAC: the offset of the first byte after the metadata blocks (and any ID3v2 tag in
    // front of them), where the audio frames begin. Unknown for Ogg FLAC, whose pages interleave.
    std::optional<std::uint64_t> audioStart;

    bool readable() const { return problem == MetadataProblem::None; }
};

enum class PictureChoice
{
    Skip, // pictures are passed over unread
    Read,
};

// Reads the metadata of file from its start; the file stays the caller's, its position is left
// anywhere.
Metadata readMetadata(std::FILE* file, PictureChoice pictures);
// The same for the regular file at path (UTF-8 on Windows, the system's bytes elsewhere).
Metadata readMetadata(const char* path, PictureChoice pictures);

// The part of the reader that takes libFLAC's blocks and error reports, for a decoder that reads
// the metadata on its way to the audio (the plug-in) and so applies the same rules.
class MetadataCollector
{
public:
    explicit MetadataCollector(Metadata& into) : FInto(into) {}

    // A block the decoder was told to respond to (STREAMINFO, VORBIS_COMMENT, PICTURE).
    void take(const FLAC__StreamMetadata& block);
    // An error the decoder reported while still in the metadata; true when it concerned a block,
    // which then counts as damaged rather than as damage to the stream.
    bool takeError(FLAC__StreamDecoderErrorStatus status);

private:
    Metadata& FInto;
};

} // namespace quenby::flac
