#include "FileAdmission.h"

#include <windows.h>

// Listed with the Win32 search directly: the system attribute has no Qt directory filter.
QStringList ListFolderFiles(const QString& Folder)
{
    // Windows takes "/" as well as "\": a folder that ends in either (or in a drive colon) is used
    // as it is, and one that does not is joined with the delimiter its own text uses.
    const bool endsInDelimiter = Folder.endsWith(u'\\') || Folder.endsWith(u'/') || Folder.endsWith(u':');
    const QChar delimiter = Folder.lastIndexOf(u'/') > Folder.lastIndexOf(u'\\') ? u'/' : u'\\';
    const QString prefix = endsInDelimiter ? Folder : Folder + delimiter;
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
