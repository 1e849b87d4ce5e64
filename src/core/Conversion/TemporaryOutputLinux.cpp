#include "TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

using FileStatus = struct stat;

std::string systemReason(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

bool sameFile(const FileStatus& a, const FileStatus& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when path names the very file open as fd, and that file still has a name.
bool nameLeadsTo(const std::filesystem::path& path, int fd)
{
    FileStatus open{};
    FileStatus named{};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           sameFile(open, named);
}

template <typename Call> int withoutInterrupts(Call call)
{
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// The errors by which a file system says it has no such operation (FUSE file systems answer a
// link with EPERM).
bool isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

// Flushes the folder that holds path, so that a name just made there survives a crash. Empty when
// done (or when the file system has no such flush); otherwise the system's reason.
std::string flushFolder(const std::filesystem::path& path)
{
    const int folder = withoutInterrupts(
        [&] { return ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (folder < 0)
        return systemReason(errno);
    const int result = withoutInterrupts([&] { return ::fsync(folder); });
    const int error = errno;
    ::close(folder);
    if (result == 0 || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EROFS)
        return {};
    return systemReason(error);
}

class LinuxTemporaryOutput final : public TemporaryOutput
{
public:
    LinuxTemporaryOutput(std::filesystem::path path, int fd) : FPath(std::move(path)), FFd(fd)
    {
        ::fstat(FFd, &FMade);
    }

    ~LinuxTemporaryOutput() override
    {
        // Only our own file: something that took its place is left alone.
        FileStatus named{};
        if (!FPublished && ::lstat(FPath.c_str(), &named) == 0 && sameFile(named, FMade))
            ::unlink(FPath.c_str());
        if (FFd >= 0)
            ::close(FFd); // and with it the lock
    }

    void handOver() override
    {
        ::close(FFd);
        FFd = -1;
    }

    bool takeBack(std::string& reason) override
    {
        if (FFd >= 0)
            return true;
        // No link is followed, and a FIFO put there cannot block us; then only the very file
        // made here is taken.
        const int fd = withoutInterrupts(
            [this] { return ::open(FPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        FileStatus found{};
        if (fd < 0 || ::fstat(fd, &found) != 0 || !sameFile(found, FMade) || !S_ISREG(found.st_mode)) {
            reason = systemReason(fd < 0 && errno != ENOENT && errno != ELOOP ? errno : ENOENT);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, 0);
        // Held again: the encoder's copy, which kept cleaners away, has closed with it.
        ::flock(fd, LOCK_EX | LOCK_NB);
        FFd = fd;
        return true;
    }

    const std::filesystem::path& path() const override { return FPath; }
    int descriptor() const override { return FFd; }
    std::filesystem::path encoderPath() const override { return "/dev/fd/" + std::to_string(FFd); }

    bool flush(std::string& reason) override
    {
        if (!nameLeadsTo(FPath, FFd)) {
            reason = systemReason(ENOENT);
            return false;
        }
        // fsync reports a write error the system met on the file since it was opened, also one
        // made through the encoder's own open of it.
        if (withoutInterrupts([this] { return ::fsync(FFd); }) != 0) {
            reason = systemReason(errno);
            return false;
        }
        return true;
    }

    PublishOutcome publish(const std::filesystem::path& name, bool replace, std::string& reason,
                           std::string& folderWarning) override
    {
        // A name that no longer leads to our file would move whatever took its place.
        if (!nameLeadsTo(FPath, FFd)) {
            reason = systemReason(ENOENT);
            return PublishOutcome::Failed;
        }
        const PublishOutcome outcome =
            replace ? moveReplacing(name, reason) : moveWithoutReplacing(name, reason);
        FPublished = outcome == PublishOutcome::Published;
        if (FPublished)
            folderWarning = flushFolder(name);
        return outcome;
    }

private:
    PublishOutcome moveReplacing(const std::filesystem::path& name, std::string& reason)
    {
        // rename() replaces a link at name, never the file it points to.
        if (::rename(FPath.c_str(), name.c_str()) == 0)
            return PublishOutcome::Published;
        reason = systemReason(errno);
        return PublishOutcome::Failed;
    }

    PublishOutcome moveWithoutReplacing(const std::filesystem::path& name, std::string& reason)
    {
        if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return PublishOutcome::Published;
        int error = errno;
        if (error == EEXIST)
            return PublishOutcome::NameTaken;
        if (isUnsupported(error)) {
            if (::link(FPath.c_str(), name.c_str()) == 0) {
                ::unlink(FPath.c_str());
                return PublishOutcome::Published;
            }
            error = errno;
            if (error == EEXIST)
                return PublishOutcome::NameTaken;
            if (isUnsupported(error))
                return moveOverReservation(name, reason);
        }
        reason = systemReason(error);
        return PublishOutcome::Failed;
    }

    // For file systems with neither: an exclusive create takes the name (or finds it taken), and
    // the file is renamed over that empty reservation, which is checked to be still ours first.
    PublishOutcome moveOverReservation(const std::filesystem::path& name, std::string& reason)
    {
        const int reservation = withoutInterrupts(
            [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (reservation < 0) {
            const int error = errno;
            if (error == EEXIST)
                return PublishOutcome::NameTaken;
            reason = systemReason(error);
            return PublishOutcome::Failed;
        }
        FileStatus made{};
        const bool reserved =
            ::fstat(reservation, &made) == 0 && made.st_size == 0 && nameLeadsTo(name, reservation);
        ::close(reservation);
        int error = EEXIST; // someone put something else at the name meanwhile
        if (reserved && !nameLeadsTo(FPath, FFd))
            error = ENOENT;
        else if (reserved && ::rename(FPath.c_str(), name.c_str()) == 0)
            return PublishOutcome::Published;
        else if (reserved)
            error = errno;
        // Our empty reservation goes; anything that replaced it stays.
        FileStatus now{};
        if (::lstat(name.c_str(), &now) == 0 && sameFile(now, made) && now.st_size == 0)
            ::unlink(name.c_str());
        if (error == EEXIST)
            return PublishOutcome::NameTaken;
        reason = systemReason(error);
        return PublishOutcome::Failed;
    }

    const std::filesystem::path FPath;
    int FFd;
    FileStatus FMade{}; // the file as created, to know it again
    bool FPublished = false;
};

} // namespace

std::unique_ptr<TemporaryOutput> createTemporaryOutput(const std::filesystem::path& folder,
                                                       std::string& reason)
{
    // A few tries: a name left by a killed process with our process id, or one a cleaner removed
    // between our creating and our locking it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path path = folder / makeTemporaryOutputName(::getpid());
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            reason = systemReason(errno);
            return nullptr;
        }
        // fusefat reads garbage through the descriptor its create gave; a descriptor opened on the
        // same file through /proc (the file itself, never a name in the folder) reads right.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int reopened = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (reopened >= 0) {
            ::close(fd);
            fd = reopened;
        }
        // The lock tells cleaners in other processes that the owner is alive. A cleaner that got
        // in first removed the file: then its name no longer leads to it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameLeadsTo(path, fd)) {
            // Above the standard descriptors, which an encoder's dup2 calls would clobber.
            if (fd <= STDERR_FILENO) {
                const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
                ::close(fd);
                if (moved < 0) {
                    reason = systemReason(errno);
                    return nullptr;
                }
                return std::make_unique<LinuxTemporaryOutput>(std::move(path), moved);
            }
            return std::make_unique<LinuxTemporaryOutput>(std::move(path), fd);
        }
        ::close(fd);
    }
    reason = systemReason(EEXIST);
    return nullptr;
}

void removeAbandonedTemporaryOutputs(const std::filesystem::path& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    const int folderFd = ::dirfd(directory);
    // Never our own: where flock is emulated with byte-range locks (NFS), a process's own locks
    // do not keep it out.
    const std::string ours = ".quenby-" + std::to_string(::getpid()) + "-";
    while (const dirent* entry = ::readdir(directory)) {
        if (!isTemporaryOutputName(entry->d_name) || std::string_view(entry->d_name).starts_with(ours))
            continue;
        // Never follow a link or block on a FIFO that merely has such a name.
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        FileStatus open{};
        FileStatus named{};
        // The lock is free only when no process holds the file open with it: its owner is gone.
        if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(open, named))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(directory);
}

char refusedNameCharacter(const std::filesystem::path& folder, const std::filesystem::path& fileName)
{
    constexpr std::string_view Candidates = "?:\"*<>|\\";
    for (const char c : fileName.native()) {
        if (Candidates.find(c) == std::string_view::npos)
            continue;
        // A probe of our own, with that character, made and removed at once.
        const std::filesystem::path probe = folder / (makeTemporaryOutputName(::getpid()) + c);
        const int fd = withoutInterrupts([&] {
            return ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            continue;
        }
        // Kernel FAT says EINVAL, fusefat EPERM, exfat-fuse ENOENT; anything else (a full or
        // read-only disk) is left for the write itself to report.
        if (errno == EINVAL || errno == EPERM || errno == ENOENT || errno == EILSEQ)
            return c;
    }
    return 0;
}
