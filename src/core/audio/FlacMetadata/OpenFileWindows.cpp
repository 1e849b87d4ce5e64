#include "audio/FlacMetadata/OpenFile.h"

#include <io.h>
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
    // Only regular files: a named pipe or a device could block or never end.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    // "N": not inherited by child processes such as the encoder.
    std::FILE* file = _wfopen(wide.c_str(), L"rbN");
    if (file != nullptr &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

} // namespace quenby::flac
