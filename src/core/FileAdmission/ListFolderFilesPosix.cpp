#include "FileAdmission.h"

#include "FilePath.h"
#include "NativePath.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

QString systemReason(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

} // namespace

bool PathNamesFolder(const QString& Path)
{
    struct stat info
    {
    };
    return !Path.isEmpty() && ::stat(encodeFileName(Path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Read with the raw names, which go through NativePath both ways: Qt's own listing would turn a
// name that is not valid UTF-8 into one that no longer opens. Links count as what they point to;
// dangling links, devices, pipes and sockets count as neither files nor folders, and an entry that
// vanishes while the folder is read is left out.
FolderListing readFolder(const QString& Folder)
{
    FolderListing listing;
    DIR* folder = ::opendir(encodeFileName(Folder).constData());
    if (folder == nullptr) {
        listing.error = systemReason(errno);
        return listing;
    }
    const int folderFd = ::dirfd(folder);
    struct stat self
    {
    };
    if (::fstat(folderFd, &self) == 0)
        listing.identity = QStringLiteral("%1:%2").arg(self.st_dev).arg(self.st_ino);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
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
        if (::fstatat(folderFd, entry->d_name, &info, 0) != 0)
            continue;
        const QString path = JoinPath(Folder, decodeFileName(QByteArray(entry->d_name)));
        if (S_ISREG(info.st_mode))
            listing.files.append(path);
        else if (S_ISDIR(info.st_mode))
            listing.folders.append(path);
    }
    ::closedir(folder);
    SortFileNames(listing.files);
    SortFileNames(listing.folders);
    return listing;
}
