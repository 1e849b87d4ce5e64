#include "FileAdmission.h"

#include <windows.h>

// Listed with the Win32 search directly: the system attribute has no Qt directory filter.
QStringList ListFolderFiles(const QString& Folder)
{
    const QString prefix = Folder.endsWith(u'\\') ? Folder : Folder + u'\\';
    const QString pattern = prefix + u'*';
    QStringList files;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(reinterpret_cast<LPCWSTR>(pattern.utf16()), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    constexpr DWORD skipped = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    do {
        if ((entry.dwFileAttributes & skipped) == 0)
            files.append(prefix + QString::fromWCharArray(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return files;
}
