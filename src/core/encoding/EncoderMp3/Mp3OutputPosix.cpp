#include "encoding/EncoderMp3/Mp3Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool rewriteAt(int descriptor, std::uint64_t offset, const void* data, std::size_t length,
               std::string& reason)
{
    // Through /proc: the file itself, never a name in its folder; without /proc, the one open.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const int own = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
    if (own < 0)
        return writeAt(descriptor, offset, data, length, reason);
    const bool written = writeAt(own, offset, data, length, reason);
    ::close(own);
    return written;
}
