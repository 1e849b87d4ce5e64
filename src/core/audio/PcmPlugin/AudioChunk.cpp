#include "audio/PcmPlugin/AudioChunk.h"

#include <array>
#include <cstring>

namespace quenby::pcm {

namespace {

std::uint32_t littleEndian(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

std::int64_t fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

} // namespace

bool audioChunkCutShort(std::FILE* file)
{
    const std::int64_t size = fileSize(file);
    std::array<unsigned char, 12> header{};
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header.data(), 1, 12, file) != 12)
        return false;
    const bool riff =
        std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0;
    const bool form =
        std::memcmp(header.data(), "FORM", 4) == 0 &&
        (std::memcmp(header.data() + 8, "AIFF", 4) == 0 || std::memcmp(header.data() + 8, "AIFC", 4) == 0);
    if (!riff && !form)
        return false;
    const char* audioId = riff ? "data" : "SSND";
    std::int64_t offset = 12;
    std::array<unsigned char, 8> chunk{};
    // The chunks before the audio are few and small (format, a tag, a cue list): a walk past
    // a thousand of them is no file of this kind.
    for (int i = 0; i < 1000 && offset + 8 <= size; ++i) {
        if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(chunk.data(), 1, 8, file) != 8)
            return false;
        const std::uint32_t length = riff ? littleEndian(chunk.data() + 4) : bigEndian(chunk.data() + 4);
        if (std::memcmp(chunk.data(), audioId, 4) == 0)
            return length != 0 && length < 0xFFFFFF00u && offset + 8 + std::int64_t{length} > size;
        // Chunks are padded to an even length.
        offset += 8 + std::int64_t{length} + (length & 1);
    }
    return false;
}

} // namespace quenby::pcm
