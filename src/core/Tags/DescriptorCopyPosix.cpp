#include "DescriptorCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int copyDescriptor(int fd, QString& reason)
{
    // Close on exec, as every descriptor the conversion opens: no encoder inherits the MP3.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return copy;
}

void closeDescriptor(int fd)
{
    ::close(fd);
}
