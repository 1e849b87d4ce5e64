/*
 * Asks the system once for the metadata of a name and hands it on as plain 64-bit numbers; also
 * sets a file's mode bits through its open descriptor.
 */
#include "library/Mirror/MirrorFileSystem.h"

#include "platform/Paths/NativePath.h"

#include <sys/stat.h>

bool fileIdentity(const QString& path, bool followLinks, FileIdentity& identity)
{
    struct stat status
    {
    };
    const QByteArray name = encodeFileName(path);
    if ((followLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        return false;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.number = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::int64_t>(status.st_size);
    // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    identity.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

void keepWritableByOwner(int fd)
{
    ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
}
