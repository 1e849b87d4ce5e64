#include "audio/FlacMetadata/ContainerProbe.h"

#include <cstring>

namespace quenby::flac {

namespace {

bool readExactly(std::FILE* file, unsigned char* buffer, size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

// An ID3v2 tag: "ID3", version, flags, and a 28-bit size spread over four 7-bit bytes.
bool skipId3v2(std::FILE* file, const unsigned char* header)
{
    long size = 0;
    for (int i = 6; i < 10; ++i) {
        if ((header[i] & 0x80) != 0)
            return false;
        size = size << 7 | header[i];
    }
    const bool hasFooter = (header[5] & 0x10) != 0;
    return std::fseek(file, size + (hasFooter ? 10 : 0), SEEK_CUR) == 0;
}

// The first Ogg page must carry the FLAC mapping's first packet, which starts with "\x7F" "FLAC".
bool isOggFlac(std::FILE* file)
{
    unsigned char page[27];
    if (std::fseek(file, 0, SEEK_SET) != 0 || !readExactly(file, page, sizeof page))
        return false;
    const unsigned segments = page[26];
    if (segments == 0 || std::fseek(file, segments, SEEK_CUR) != 0)
        return false;
    unsigned char packet[5];
    return readExactly(file, packet, sizeof packet) && std::memcmp(packet,
                                                                   "\x7F"
                                                                   "FLAC",
                                                                   5) == 0;
}

} // namespace

Container probeContainer(std::FILE* file)
{
    // A file may carry several ID3v2 tags in a row; more than a few is not a FLAC file.
    for (int tags = 0; tags <= 4; ++tags) {
        unsigned char header[10];
        if (!readExactly(file, header, 4))
            return Container::None;
        if (std::memcmp(header, "fLaC", 4) == 0)
            return Container::Native;
        // A stream recorded from the middle of a broadcast starts right at a frame: the 14-bit
        // sync code, a zero bit and the blocking strategy bit. (MPEG audio never has those bits:
        // it would be layer "reserved".)
        if (tags == 0 && header[0] == 0xFF && (header[1] & 0xFE) == 0xF8)
            return Container::Native;
        if (tags == 0 && std::memcmp(header, "OggS", 4) == 0)
            return isOggFlac(file) ? Container::Ogg : Container::None;
        if (std::memcmp(header, "ID3", 3) != 0 || !readExactly(file, header + 4, 6) ||
            !skipId3v2(file, header))
            return Container::None;
    }
    return Container::None;
}

} // namespace quenby::flac
