#include "FileAdmission.h"

#include "FilePath.h"

#include <windows.h>

namespace {

// Listed with the Win32 search directly: the system attribute has no Qt directory filter.
QStringList listEntries(const QString& Folder, bool Folders)
{
    // Windows takes "/" as well as "\": JoinPath keeps the delimiter the folder ends in.
    const QString pattern = JoinPath(Folder, QStringLiteral("*"));
    QStringList files;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(reinterpret_cast<LPCWSTR>(pattern.utf16()), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool hidden = (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        if (!hidden && isFolder == Folders && name != u'.' && name != QStringLiteral(".."))
            files.append(JoinPath(Folder, name));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    SortFileNames(files);
    return files;
}

} // namespace

QStringList ListFolderFiles(const QString& Folder)
{
    return listEntries(Folder, false);
}

QStringList ListSubFolders(const QString& Folder)
{
    return listEntries(Folder, true);
}
