#include "conversion/FileAdmission/FileAdmission.h"

#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool pathNamesFolder(const QString& path)
{
    struct stat info
    {
    };
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString fileIdentity(const QString& path)
{
    char* resolved = ::realpath(encodeFileName(path).constData(), nullptr);
    if (resolved == nullptr)
        return {};
    // The resolved bytes as they are: a name that is not valid UTF-8 stays apart from every other.
    const QString identity = QString::fromLatin1(resolved);
    std::free(resolved);
    return identity;
}

QString fileNumber(const QString& path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(info.st_dev).arg(info.st_ino);
}

// Read with the raw names, which go through NativePath both ways: Qt's own listing would turn a
// name that is not valid UTF-8 into one that no longer opens. Links count as what they point to;
// dangling links (and links to what cannot be looked at), devices, pipes and sockets count as
// neither files nor folders, and an entry that vanishes while the folder is read is left out. An
// entry that cannot be looked at itself (no permission to enter the folder) makes the folder one
// not read.
FolderListing readFolder(const QString& folder)
{
    FolderListing listing;
    DIR* directory = ::opendir(encodeFileName(folder).constData());
    if (directory == nullptr) {
        listing.error = systemReason(errno);
        return listing;
    }
    const int folderFd = ::dirfd(directory);
    struct stat self
    {
    };
    if (::fstat(folderFd, &self) == 0)
        listing.identity = QStringLiteral("%1:%2").arg(self.st_dev).arg(self.st_ino);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0)
                listing.error = systemReason(errno);
            break;
        }
        // Hidden entries, "." and ".." included.
        if (entry->d_name[0] == '.')
            continue;
        struct stat info
        {
        };
        if (::fstatat(folderFd, entry->d_name, &info, 0) != 0) {
            // A folder that may be listed but not entered (mode 0600) names its entries and lets
            // none of them be looked at, not even as links: that folder was not read. A link
            // whose target cannot be looked at is left out, as a dangling one is.
            const int error = errno;
            if (error != ENOENT && ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno != ENOENT && listing.error.isEmpty())
                listing.error = systemReason(error);
            continue;
        }
        const QString path = joinPath(folder, decodeFileName(QByteArray(entry->d_name)));
        if (S_ISREG(info.st_mode))
            listing.files.append(path);
        else if (S_ISDIR(info.st_mode))
            listing.folders.append(path);
    }
    ::closedir(directory);
    sortFileNames(listing.files);
    sortFileNames(listing.folders);
    return listing;
}
