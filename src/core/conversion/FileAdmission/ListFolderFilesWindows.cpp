#include "conversion/FileAdmission/FileAdmission.h"

#include "platform/Paths/FilePath.h"

#include <QFileInfo>

#include <windows.h>

bool pathNamesFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString fileIdentity(const QString& path)
{
    // Names compare ignoring case, as the system compares them.
    return QFileInfo(path).canonicalFilePath().toLower();
}

QString fileNumber(const QString& path)
{
    const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL ok = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!ok)
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(information.dwVolumeSerialNumber)
        .arg(information.nFileIndexHigh)
        .arg(information.nFileIndexLow);
}

// Listed with the Win32 search directly: the system attribute has no Qt directory filter.
FolderListing readFolder(const QString& folder)
{
    FolderListing listing;
    // Windows takes "/" as well as "\": JoinPath keeps the delimiter the folder ends in.
    const QString pattern = joinPath(folder, QStringLiteral("*"));
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(reinterpret_cast<LPCWSTR>(pattern.utf16()), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty folder has no entries at all, not even "." on a drive's root.
        if (error != ERROR_FILE_NOT_FOUND)
            listing.error = QStringLiteral("Windows error %1").arg(error);
        return listing;
    }
    listing.identity = QFileInfo(folder).canonicalFilePath().toLower();
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool hidden = (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        if (hidden || name == u'.' || name == QStringLiteral(".."))
            continue;
        (isFolder ? listing.folders : listing.files).append(joinPath(folder, name));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    sortFileNames(listing.files);
    sortFileNames(listing.folders);
    return listing;
}
