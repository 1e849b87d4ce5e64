#include "encoding/EncoderMp3/Mp3Output.h"

#include <cerrno>
#include <cstring>
#include <io.h>

bool writeAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length, std::string& reason)
{
    // The descriptor is ours alone while the encoder writes, so a seek and a write do for pwrite.
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const unsigned piece = length > 0x40000000 ? 0x40000000u : static_cast<unsigned>(length);
        const int written = _write(descriptor, bytes, piece);
        if (written <= 0) {
            reason = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool rewriteAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length,
               std::string& reason)
{
    // Windows reads and writes a file coherently through one handle.
    return writeAt(descriptor, offset, data, length, reason);
}
