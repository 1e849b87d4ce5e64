/*
 * Identifies a file through a handle opened for its attributes alone, and reads the volume, file
 * index, size and time from that handle.
 */
#include "library/Mirror/MirrorFileSystem.h"

#include <windows.h>

bool fileIdentity(const QString& path, bool followLinks, FileIdentity& identity)
{
    const std::wstring name = path.toStdWString();
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; without following, a reparse point is asked
    // about itself.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Sharing reads, writes and deletion keeps this open from clashing with a program that is
    // writing, renaming or deleting the file.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL ok = GetFileInformationByHandle(file, &information);
    // Closed before ok is looked at, so that the failure path leaks no handle.
    CloseHandle(file);
    if (!ok)
        return false;
    identity.device = information.dwVolumeSerialNumber;
    // A high half of 1 and a low half of 2 make 4294967298; the cast comes first because a 32-bit
    // number cannot be shifted by 32.
    identity.number =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                              information.nFileSizeLow);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime;
    // From 100 ns steps since 1601 to nanoseconds since 1970.
    identity.modified = (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
    return true;
}

void keepWritableByOwner(int) {}
