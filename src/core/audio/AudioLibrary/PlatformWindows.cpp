/*
 * Implements the platform services on the Windows API. Paths are widened from UTF-8 on each call,
 * while symbol names go through as they are, because GetProcAddress takes narrow strings.
 */
#include "audio/AudioLibrary/Platform.h"

#include <windows.h>

namespace quenby::audio::platform {

namespace {

std::wstring widen(const std::string& utf8)
{
    // MultiByteToWideChar treats a source length of 0 as an error.
    if (utf8.empty())
        return {};
    // The first call measures, the second converts. Given a byte count, neither adds a terminator:
    // the two bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

} // namespace

void* loadLibrary(const std::string& utf8Path)
{
    // The altered search path lets the plug-in's own dependencies be found next to it.
    return LoadLibraryExW(widen(utf8Path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* librarySymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

bool isReadableFile(const std::string& utf8Path)
{
    const HANDLE file = CreateFileW(widen(utf8Path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Pipes and character devices can be opened by name too, but report another type.
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return regular;
}

} // namespace quenby::audio::platform
