#include "MarkerMutex.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstring>

// A Unix socket bound to the name in the abstract namespace: nothing is created on disk, and the
// kernel drops the name when the socket closes, also when the process dies.
MarkerMutex::MarkerMutex(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays NUL, which selects the abstract namespace; longer names are cut.
    const std::size_t length = std::min(static_cast<std::size_t>(utf8.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, utf8.constData(), length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        // The name is taken (another instance runs): carry on without it.
        close(fd);
        return;
    }
    FHandle = fd;
}

MarkerMutex::~MarkerMutex()
{
    if (FHandle >= 0)
        close(static_cast<int>(FHandle));
}
