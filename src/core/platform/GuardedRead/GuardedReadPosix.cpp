/*
 * Opens the file first and judges it through its descriptor, so the checks and the reads concern
 * one and the same file even if its name passes to another meanwhile. The three public functions
 * all start with openGuarded, which gives an accepted descriptor or -1 with the reason. The caller
 * then owns that descriptor and must close it on each way out. Both readers set the outcome to
 * Refused once the file is open and change it to Read only at the end, so an early return needs no
 * more than a problem text.
 */
#include "platform/GuardedRead/GuardedRead.h"

#include "platform/Paths/NativePath.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString tr(const char* text)
{
    // The Windows implementation uses the same context, so a text both have, such as "it is not a
    // regular file", needs one translation.
    return QCoreApplication::translate("Mirror", text);
}

// Disks whose owners and permissions say nothing: FAT, exFAT, and everything through FUSE.
bool keepsOwners(int fd)
{
    constexpr long FatMagic = 0x4d44;
    constexpr long ExFatMagic = 0x2011BAB0;
    constexpr long FuseMagic = 0x65735546;
    struct statfs disk
    {
    };
    // A disk that cannot be asked counts as one that keeps owners, so the stricter checks still
    // apply.
    if (::fstatfs(fd, &disk) != 0)
        return true;
    const long kind = static_cast<long>(disk.f_type);
    return kind != FatMagic && kind != ExFatMagic && kind != FuseMagic;
}

// Why the file open as fd is not one trust accepts; empty when it is.
QString refusal(int fd, const struct stat& status, FileTrust trust)
{
    if (!S_ISREG(status.st_mode))
        return tr("it is not a regular file");
    if (trust == FileTrust::Regular || !keepsOwners(fd))
        return {};
    if (status.st_uid != ::geteuid())
        return tr("it belongs to another user");
    // Mode 0644 passes, as 0644 & 0022 is 0; mode 0664 leaves 0020 and is refused.
    if (trust == FileTrust::Record && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return tr("others may write it");
    return {};
}

// The file at path opened for reading without following a link or waiting on a FIFO; -1 with
// missing set when nothing stands there, -1 with problem set otherwise.
int openGuarded(const QString& path, FileTrust trust, struct stat& status, bool& missing, QString& problem)
{
    const QByteArray name = encodeFileName(path);
    int fd;
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal
    // from becoming the program's own. O_NOFOLLOW concerns the last name only: links among the
    // folders above it are followed.
    do
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOTDIR means that a part of the path above the name is no folder, so nothing can stand
        // there either.
        missing = errno == ENOENT || errno == ENOTDIR;
        // Set for a missing file too, since isTrustedFile passes it on as its reason.
        problem = errno == ELOOP ? tr("it is a link") : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &status) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    problem = refusal(fd, status, trust);
    // An empty text is the sign of acceptance, so refusal must give words for every case it turns
    // down.
    if (!problem.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

GuardedRead readGuardedFile(const QString& path, std::int64_t maxSize, FileTrust trust)
{
    GuardedRead read;
    struct stat status
    {
    };
    bool missing = false;
    const int fd = openGuarded(path, trust, status, missing, read.problem);
    if (fd < 0) {
        read.outcome = missing ? GuardedRead::Outcome::Missing : GuardedRead::Outcome::Refused;
        return read;
    }
    read.outcome = GuardedRead::Outcome::Refused;
    // Tested before the buffer is made, so that a huge file costs no memory.
    if (status.st_size > maxSize) {
        read.problem = tr("it is larger than such a file can be");
        ::close(fd);
        return read;
    }
    // One byte more than allowed, to see a file that grew since.
    read.data.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype done = 0;
    // One read may give fewer bytes than asked, so it is repeated until the end of the file or a
    // full buffer.
    while (done < read.data.size()) {
        const ssize_t got = ::read(fd, read.data.data() + done, static_cast<size_t>(read.data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.problem = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return read;
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    // With maxSize 100 and a file of 100 bytes the buffer holds 101; done reaches 101 only if the
    // file grew after fstat.
    if (done > maxSize) {
        read.problem = tr("it is larger than such a file can be");
        return read;
    }
    // Cuts off the spare byte, and more if the file shrank before it was read.
    read.data.resize(done);
    read.outcome = GuardedRead::Outcome::Read;
    return read;
}

GuardedRead streamGuardedFile(const QString& path, FileTrust trust, const GuardedPieces& take)
{
    GuardedRead read;
    struct stat status
    {
    };
    bool missing = false;
    const int fd = openGuarded(path, trust, status, missing, read.problem);
    if (fd < 0) {
        read.outcome = missing ? GuardedRead::Outcome::Missing : GuardedRead::Outcome::Refused;
        return read;
    }
    read.outcome = GuardedRead::Outcome::Refused;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.problem = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return read;
        }
        if (got == 0)
            break;
        // The buffer is filled anew for the next piece, so take must use or copy the bytes before
        // it returns.
        if (!take(buffer, got, read.problem)) {
            ::close(fd);
            return read;
        }
    }
    ::close(fd);
    read.outcome = GuardedRead::Outcome::Read;
    return read;
}

Result<> isTrustedFile(const QString& path, FileTrust trust)
{
    struct stat status
    {
    };
    bool missing = false;
    QString problem;
    const int fd = openGuarded(path, trust, status, missing, problem);
    if (fd < 0)
        return Failure{problem};
    ::close(fd);
    return {};
}
