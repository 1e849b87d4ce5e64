#include "conversion/Conversion/TemporaryOutput.h"

#include <QCoreApplication>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using FileStatus = struct stat;

QString systemReason(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

Failure systemFailure(int error)
{
    return Failure{systemReason(error)};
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
// done (or when the file system has no such flush); otherwise a warning with the system's reason.
QString flushFolder(const std::filesystem::path& path)
{
    const int folder = withoutInterrupts(
        [&] { return ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    int error = folder < 0 ? errno : 0;
    if (folder >= 0) {
        const int result = withoutInterrupts([&] { return ::fsync(folder); });
        error = result == 0 ? 0 : errno;
        ::close(folder);
    }
    if (error == 0 || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EROFS)
        return {};
    return QCoreApplication::translate("ConversionError",
                                       "The folder could not be flushed to the disk (%1); the file's name "
                                       "may be lost if the system stops now.")
        .arg(systemReason(error));
}

// What the record holds after the reserved name and its null character once the reservation
// exists.
constexpr std::string_view ReservedMark = "reserved";

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The record beside a temporary file of the name about to be reserved for it, locked while it
// lives, and removed when it goes. Only there to let the next run clear a reservation that a kill
// stranded: a disk too full for its few bytes still takes the empty reservation and the move, so
// the MP3 is never failed for the record's sake (a kill then leaves a reservation nobody can prove
// to be ours, which stays).
class ReservationRecord
{
public:
    ReservationRecord(std::filesystem::path path, const std::string& reservedName) : FPath(std::move(path))
    {
        FFd = withoutInterrupts([this] {
            return ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (FFd >= 0) {
            ::flock(FFd, LOCK_SH | LOCK_NB);
            FWhole = writeAll(FFd, reservedName);
        }
    }
    ~ReservationRecord()
    {
        // Closed before it is removed, see ~LinuxTemporaryOutput.
        if (FFd >= 0) {
            ::close(FFd);
            ::unlink(FPath.c_str());
        }
    }
    ReservationRecord(const ReservationRecord&) = delete;
    ReservationRecord& operator=(const ReservationRecord&) = delete;

    // Right after the reservation was made: from now on the record proves it ours.
    void markReserved()
    {
        if (FFd >= 0 && FWhole)
            writeAll(FFd, std::string(ReservedMark));
    }

private:
    const std::filesystem::path FPath;
    int FFd = -1;
    bool FWhole = false;
};

class LinuxTemporaryOutput final : public TemporaryOutput
{
public:
    LinuxTemporaryOutput(std::filesystem::path path, int fd) : FPath(std::move(path)), FFd(fd)
    {
        ::fstat(FFd, &FMade);
    }

    ~LinuxTemporaryOutput() override
    {
        // Only our own file: something that took its place is left alone. Closed before it is
        // removed: a FUSE file system keeps a file removed while open under a hidden name of its
        // own until it is closed.
        FileStatus named{};
        const bool ours = !FPublished && ::lstat(FPath.c_str(), &named) == 0 && sameFile(named, FMade);
        closeAll();
        if (ours)
            ::unlink(FPath.c_str());
    }

    void handOver() override
    {
        // Not closed: held, with its lock, until takeBack() has the file again. It is the very
        // open that the encoder inherits, so the file system sees no other.
        FHeld = FFd;
        FFd = -1;
    }

    Result<> takeBack() override
    {
        if (FFd >= 0)
            return {};
        // No link is followed, and a FIFO put there cannot block us; then only the very file
        // made here is taken.
        const int fd = withoutInterrupts(
            [this] { return ::open(FPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        FileStatus found{};
        if (fd < 0 || ::fstat(fd, &found) != 0 || !sameFile(found, FMade) || !S_ISREG(found.st_mode)) {
            const int error = fd < 0 && errno != ENOENT && errno != ELOOP ? errno : ENOENT;
            if (fd >= 0)
                ::close(fd);
            return systemFailure(error);
        }
        ::fcntl(fd, F_SETFL, 0);
        // Locked anew before the held open lets go: no moment without a lock.
        ::flock(fd, LOCK_SH | LOCK_NB);
        if (FHeld >= 0)
            ::close(FHeld);
        FHeld = -1;
        FFd = fd;
        return {};
    }

    Result<> reopen() override
    {
        handOver();
        return takeBack();
    }

    Path path() const override { return Path::fromNative(FPath); }
    int descriptor() const override { return FFd; }
    Path encoderPath() const override { return Path(QStringLiteral("/dev/fd/%1").arg(FFd)); }

    Result<> flush() override
    {
        if (!nameLeadsTo(FPath, FFd))
            return systemFailure(ENOENT);
        // fsync reports a write error the system met on the file since it was opened, also one
        // made through the encoder's own open of it.
        if (withoutInterrupts([this] { return ::fsync(FFd); }) != 0)
            return systemFailure(errno);
        return {};
    }

    Result<Publication> publish(const Path& target, bool replace) override
    {
        // A name that no longer leads to our file would move whatever took its place.
        if (!nameLeadsTo(FPath, FFd))
            return systemFailure(ENOENT);
        const std::filesystem::path name = target.native();
        Result<Publication> outcome = replace ? moveReplacing(name) : moveWithoutReplacing(name);
        FPublished = outcome && outcome->outcome == PublishOutcome::Published;
        if (FPublished)
            outcome->folderWarning = flushFolder(name);
        return outcome;
    }

private:
    static Publication taken() { return Publication{PublishOutcome::NameTaken, {}}; }

    Result<Publication> moveReplacing(const std::filesystem::path& name)
    {
        // rename() replaces a link at name, never the file it points to.
        if (::rename(FPath.c_str(), name.c_str()) == 0)
            return Publication{};
        return systemFailure(errno);
    }

    Result<Publication> moveWithoutReplacing(const std::filesystem::path& name)
    {
        if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return Publication{};
        int error = errno;
        if (error == EEXIST)
            return taken();
        if (isUnsupported(error)) {
            if (::link(FPath.c_str(), name.c_str()) == 0) {
                ::unlink(FPath.c_str());
                return Publication{};
            }
            error = errno;
            if (error == EEXIST)
                return taken();
            if (isUnsupported(error))
                return moveOverReservation(name);
        }
        return systemFailure(error);
    }

    // For file systems with neither: an exclusive create takes the name (or finds it taken), and
    // the file is renamed over that empty reservation, which is checked to be still ours first.
    // The record says which name is being reserved before the create, and that it was reserved
    // right after: a kill before the rename leaves a reservation that the next cleanup can prove
    // to be ours.
    Result<Publication> moveOverReservation(const std::filesystem::path& name)
    {
        FileStatus existing{};
        if (::lstat(name.c_str(), &existing) == 0)
            return taken();
        // Ended by a null character, which no file name holds.
        ReservationRecord record(FPath.parent_path() / reservationRecordName(FPath.filename().native()),
                                 name.filename().native() + '\0');
        const int reservation = withoutInterrupts(
            [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (reservation < 0) {
            const int error = errno;
            if (error == EEXIST)
                return taken();
            return systemFailure(error);
        }
        record.markReserved();
        FileStatus made{};
        const bool reserved =
            ::fstat(reservation, &made) == 0 && made.st_size == 0 && nameLeadsTo(name, reservation);
        ::close(reservation);
        int error = EEXIST; // someone put something else at the name meanwhile
        if (reserved && !nameLeadsTo(FPath, FFd))
            error = ENOENT;
        else if (reserved && ::rename(FPath.c_str(), name.c_str()) == 0)
            return Publication{};
        else if (reserved)
            error = errno;
        // Our empty reservation goes; anything that replaced it stays.
        FileStatus now{};
        if (::lstat(name.c_str(), &now) == 0 && sameFile(now, made) && now.st_size == 0)
            ::unlink(name.c_str());
        if (error == EEXIST)
            return taken();
        return systemFailure(error);
    }

    void closeAll()
    {
        if (FFd >= 0)
            ::close(FFd); // and with it the lock
        if (FHeld >= 0)
            ::close(FHeld);
        FFd = FHeld = -1;
    }

    const std::filesystem::path FPath;
    int FFd;
    int FHeld = -1;     // while the encoder writes: our open of the file, which keeps the lock
    FileStatus FMade{}; // the file as created, to know it again
    bool FPublished = false;
};

} // namespace

Result<std::unique_ptr<TemporaryOutput>> createTemporaryOutput(const Path& target)
{
    const std::filesystem::path folder = target.native();
    // A few tries: a name left by a killed process with our process id, or one a cleaner removed
    // between our creating and our locking it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path path = folder / makeTemporaryOutputName(::getpid());
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return systemFailure(errno);
        }
        // fusefat reads garbage through the descriptor its create gave; a descriptor opened on the
        // same file through /proc (the file itself, never a name in the folder) reads right.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int reopened = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (reopened >= 0) {
            ::close(fd);
            fd = reopened;
        }
        // The shared lock tells cleaners, who ask for an exclusive one, that the owner is alive. A
        // cleaner that got in first removed the file: then its name no longer leads to it.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && nameLeadsTo(path, fd)) {
            // Above the standard descriptors, which an encoder's dup2 calls would clobber.
            if (fd <= STDERR_FILENO) {
                const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
                ::close(fd);
                if (moved < 0)
                    return systemFailure(errno);
                return std::unique_ptr<TemporaryOutput>(
                    std::make_unique<LinuxTemporaryOutput>(std::move(path), moved));
            }
            return std::unique_ptr<TemporaryOutput>(
                std::make_unique<LinuxTemporaryOutput>(std::move(path), fd));
        }
        ::close(fd);
    }
    return systemFailure(EEXIST);
}

std::string localHostPart()
{
    // The machine's identity, which outlives reboots (after one, every owner here is gone anyway);
    // the host name where there is none.
    static const std::string Part = [] {
        std::ifstream file("/etc/machine-id");
        std::string identity((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (identity.empty()) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            identity = host;
        }
        std::uint32_t hash = 2166136261u; // FNV-1a
        for (const char c : identity) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        char part[9];
        std::snprintf(part, sizeof part, "%08x", hash);
        return std::string(part);
    }();
    return Part;
}

namespace {

// An entry of ours that may be removed: a regular file of this user's, opened without following a
// link or blocking on a FIFO. -1 otherwise.
int openOwnFile(int folderFd, const char* name, int flags, FileStatus& status)
{
    const int fd = ::openat(folderFd, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes name when it is still the file open as fd. Closed first, see ~LinuxTemporaryOutput.
void removeIfStill(int folderFd, const char* name, int fd, const FileStatus& open)
{
    FileStatus named{};
    const bool same = ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(open, named);
    ::close(fd);
    if (same)
        ::unlinkat(folderFd, name, 0);
}

// A record whose owner is gone: the reservation it says was made goes while it is still empty
// (the MP3 was not moved over it), then the record itself.
void clearReservation(int folderFd, const char* recordName)
{
    FileStatus record{};
    const int fd = openOwnFile(folderFd, recordName, O_RDONLY, record);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    std::string text(512, '\0');
    ssize_t got;
    do
        got = ::read(fd, text.data(), text.size());
    while (got < 0 && errno == EINTR);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t end = text.find('\0');
    const std::string reserved = end == std::string::npos ? std::string() : text.substr(0, end);
    const bool marked = end != std::string::npos && text.substr(end + 1) == ReservedMark;
    if (end != std::string::npos && !reserved.empty() && reserved != "." && reserved != ".." &&
        reserved.find('/') == std::string::npos) {
        FileStatus reservation{};
        const int reservationFd = openOwnFile(folderFd, reserved.c_str(), O_RDONLY, reservation);
        // Unmarked, the run was stopped between its create and the mark: the name was free when
        // the record named it (the run looked first), so an empty file of this user's made there
        // since is that reservation. FAT keeps times in steps of 2 s.
        const bool madeSince = reservationFd >= 0 && reservation.st_mtim.tv_sec + 2 >= record.st_mtim.tv_sec;
        if (reservationFd >= 0 && reservation.st_size == 0 && (marked || madeSince))
            removeIfStill(folderFd, reserved.c_str(), reservationFd, reservation);
        else if (reservationFd >= 0)
            ::close(reservationFd);
    }
    removeIfStill(folderFd, recordName, fd, record);
}

} // namespace

void removeAbandonedTemporaryOutputs(const Path& folder)
{
    DIR* directory = ::opendir(folder.native().c_str());
    if (directory == nullptr)
        return;
    const int folderFd = ::dirfd(directory);
    std::vector<std::string> temporaries;
    std::vector<std::string> records;
    std::vector<std::string> probes;
    while (const dirent* entry = ::readdir(directory)) {
        const ScratchName name = parseScratchName(entry->d_name);
        // Never our own: where flock is emulated with byte-range locks (NFS), a process's own locks
        // do not keep it out. Never another machine's: its locks are not seen here.
        if (name.kind == ScratchKind::None || !name.madeHere || name.processId == ::getpid())
            continue;
        (name.kind == ScratchKind::Temporary     ? temporaries
         : name.kind == ScratchKind::Reservation ? records
                                                 : probes)
            .emplace_back(entry->d_name);
    }
    // Reservations first: a record proves its reservation only while its owner is known gone.
    for (const std::string& record : records)
        clearReservation(folderFd, record.c_str());
    for (const std::string& temporary : temporaries) {
        FileStatus open{};
        const int fd = openOwnFile(folderFd, temporary.c_str(), O_RDONLY, open);
        if (fd < 0)
            continue;
        // The lock is free only when no process holds the file open with it: its owner is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeIfStill(folderFd, temporary.c_str(), fd, open);
        else
            ::close(fd);
    }
    // A probe is empty and lives for an instant; removing one that is still in use costs its
    // owner nothing (it removes it itself right after, and only asks whether it could be made).
    for (const std::string& probe : probes) {
        FileStatus open{};
        const int fd = openOwnFile(folderFd, probe.c_str(), O_RDONLY, open);
        if (fd >= 0 && open.st_size == 0)
            removeIfStill(folderFd, probe.c_str(), fd, open);
        else if (fd >= 0)
            ::close(fd);
    }
    ::closedir(directory);
}

char refusedNameCharacter(const Path& folder, const QString& fileName)
{
    constexpr std::string_view Candidates = "?:\"*<>|\\";
    for (const QChar letter : fileName) {
        const char c = letter.toLatin1();
        if (letter.unicode() >= 0x80 || Candidates.find(c) == std::string_view::npos)
            continue;
        // A probe of our own, with that character, made and removed at once.
        const std::filesystem::path probe =
            folder.native() / probeName(makeTemporaryOutputName(::getpid()), c);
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
