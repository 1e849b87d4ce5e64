#include "FileAdmission.h"

#include "FilePath.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace {

enum class EntryKind
{
    File,
    Folder,
};

// The entries of Folder of one kind, read with the raw names: Qt's own listing stats each name
// after decoding it, so a name that is not valid UTF-8 would vanish. Links count as what they
// point to; dangling links, devices, pipes and sockets count as neither.
QStringList listEntries(const QString& Folder, EntryKind Kind)
{
    QStringList paths;
    DIR* folder = opendir(QFile::encodeName(Folder).constData());
    if (folder == nullptr)
        return paths;
    const int folderFd = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        // Hidden entries, "." and ".." included.
        if (entry->d_name[0] == '.')
            continue;
        struct stat info
        {
        };
        if (fstatat(folderFd, entry->d_name, &info, 0) != 0)
            continue;
        const bool wanted = Kind == EntryKind::File ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
        if (wanted)
            paths.append(JoinPath(Folder, QFile::decodeName(entry->d_name)));
    }
    closedir(folder);
    SortFileNames(paths);
    return paths;
}

} // namespace

QStringList ListFolderFiles(const QString& Folder)
{
    return listEntries(Folder, EntryKind::File);
}

QStringList ListSubFolders(const QString& Folder)
{
    return listEntries(Folder, EntryKind::Folder);
}
