/*
 * Writes a buffer at a given offset with pwrite, which leaves the descriptor's own position alone,
 * and repeats until every byte is taken.
 */
#include "Mp3Output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool writeAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length, std::string& reason)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t written = ::pwrite(descriptor, bytes, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of nothing with no error is a full disk all the same.
            reason = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        // A partial write is continued: if 3000 of 4608 bytes were taken, 1608 remain, 3000
        // further on.
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        length -= static_cast<std::size_t>(written);
    }
    return true;
}
