/*
 * Reads a file's version resource through the Win32 version calls in three steps: getSize gives
 * the byte count, the caller hands read a buffer that large, and query returns pointers into that
 * block, which must outlive them.
 */
#include "VersionInfo.h"

#include <windows.h>

namespace VersionInfo {

namespace {

LPCWSTR wide(const QString& text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

} // namespace

std::uint32_t getSize(const QString& fileName)
{
    DWORD handle = 0;
    return GetFileVersionInfoSizeW(wide(fileName), &handle);
}

bool read(const QString& fileName, std::uint32_t size, void* data)
{
    return GetFileVersionInfoW(wide(fileName), 0, size, data) != FALSE;
}

bool query(const void* block, const QString& subBlock, const void** value, std::uint32_t* length)
{
    LPVOID found = nullptr;
    UINT foundLength = 0;
    if (!VerQueryValueW(block, wide(subBlock), &found, &foundLength))
        return false;
    *value = found;
    *length = foundLength;
    return true;
}

} // namespace VersionInfo
