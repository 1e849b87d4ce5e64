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

// A move that never replaces: renameat2 with RENAME_NOREPLACE; where the file system refuses that
// flag, a hard link (which never replaces either) and the removal of the old name.
PublishOutcome moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                    std::string& reason)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return PublishOutcome::Published;
    int error = errno;
    if (error == EEXIST)
        return PublishOutcome::NameTaken;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return PublishOutcome::Published;
        }
        error = errno;
        if (error == EEXIST)
            return PublishOutcome::NameTaken;
    }
    reason = systemReason(error);
    return PublishOutcome::Failed;
}

class PosixTemporaryOutput final : public TemporaryOutput
{
public:
    PosixTemporaryOutput(std::filesystem::path path, int fd) : FPath(std::move(path)), FFd(fd) {}

    ~PosixTemporaryOutput() override
    {
        // Only our own file: something that took its place is left alone.
        if (!FPublished && nameLeadsTo(FPath, FFd))
            ::unlink(FPath.c_str());
        ::close(FFd); // and with it the lock
    }

    const std::filesystem::path& path() const override { return FPath; }
    int descriptor() const override { return FFd; }

    bool flush(std::string& reason) override
    {
        if (!nameLeadsTo(FPath, FFd)) {
            reason = systemReason(ENOENT);
            return false;
        }
        // The encoder wrote through a descriptor of its own; fsync on ours flushes the same file,
        // and reports a write error the system met on it since ours was opened.
        int result;
        do
            result = ::fsync(FFd);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            reason = systemReason(errno);
            return false;
        }
        return true;
    }

    PublishOutcome publish(const std::filesystem::path& name, bool replace, std::string& reason) override
    {
        PublishOutcome outcome = PublishOutcome::Failed;
        if (!replace) {
            outcome = moveWithoutReplacing(FPath, name, reason);
        } else if (::rename(FPath.c_str(), name.c_str()) == 0) {
            // rename() replaces a link at name, never the file it points to.
            outcome = PublishOutcome::Published;
        } else {
            reason = systemReason(errno);
        }
        FPublished = outcome == PublishOutcome::Published;
        return outcome;
    }

private:
    const std::filesystem::path FPath;
    const int FFd;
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
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            reason = systemReason(errno);
            return nullptr;
        }
        // The lock tells cleaners in other processes that the owner is alive. A cleaner that got
        // in first removed the file: then its name no longer leads to it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameLeadsTo(path, fd))
            return std::make_unique<PosixTemporaryOutput>(std::move(path), fd);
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
