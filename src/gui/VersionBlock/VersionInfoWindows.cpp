#include "VersionInfo.h"

#include <windows.h>

namespace VersionInfo {

namespace {

LPCWSTR Wide(const QString& Text)
{
    return reinterpret_cast<LPCWSTR>(Text.utf16());
}

} // namespace

std::uint32_t GetSize(const QString& FileName)
{
    DWORD Handle = 0;
    return GetFileVersionInfoSizeW(Wide(FileName), &Handle);
}

bool Read(const QString& FileName, std::uint32_t Size, void* Data)
{
    return GetFileVersionInfoW(Wide(FileName), 0, Size, Data) != FALSE;
}

bool Query(const void* Block, const QString& SubBlock, const void** Value, std::uint32_t* Length)
{
    LPVOID Found = nullptr;
    UINT FoundLength = 0;
    if (!VerQueryValueW(Block, Wide(SubBlock), &Found, &FoundLength))
        return false;
    *Value = Found;
    *Length = FoundLength;
    return true;
}

} // namespace VersionInfo
