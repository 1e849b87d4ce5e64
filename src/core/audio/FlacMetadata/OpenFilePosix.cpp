#include "audio/FlacMetadata/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenby::flac {

std::FILE* openFile(const char* utf8Path)
{
    // Only regular files: a FIFO or a device could block or never end. Non-blocking open keeps a
    // FIFO from waiting for a writer; it changes nothing for a regular file. Close on exec, so an
    // encoder child process never inherits the source file.
    const int fd = ::open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info
    {
    };
    std::FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr)
        ::close(fd);
    return file;
}

} // namespace quenby::flac
