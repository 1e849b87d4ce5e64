#include "TagStream.h"

#include <taglib/tfilestream.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<TagLib::IOStream> openTagStream(int fd, QString& reason)
{
    // TagLib closes the descriptor it is given, so it gets a copy; close on exec, as every
    // descriptor the conversion opens: no encoder inherits the MP3.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    auto stream = std::make_unique<TagLib::FileStream>(copy, false);
    if (!stream->isOpen())
        ::close(copy);
    if (!stream->isOpen() || stream->readOnly()) {
        reason = QCoreApplication::translate("Mp3Tags", "the MP3 file cannot be opened for its tags");
        return nullptr;
    }
    return stream;
}
