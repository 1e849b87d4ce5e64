#include "OpenFile.h"

#include <string>
#include <windows.h>

namespace quenby::flac {

std::FILE* openFile(const char* utf8Path)
{
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, nullptr, 0);
    if (size <= 0)
        return nullptr;
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, wide.data(), size);
    // "N": not inherited by child processes such as the encoder.
    return _wfopen(wide.c_str(), L"rbN");
}

} // namespace quenby::flac
