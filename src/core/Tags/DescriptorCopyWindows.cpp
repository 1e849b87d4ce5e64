#include "DescriptorCopy.h"

#include <io.h>

#include <cerrno>
#include <cstring>

int copyDescriptor(int fd, QString& reason)
{
    // The encoder is started with an explicit list of the handles it inherits, so this copy never
    // reaches it.
    const int copy = _dup(fd);
    if (copy < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return copy;
}

void closeDescriptor(int fd)
{
    _close(fd);
}
