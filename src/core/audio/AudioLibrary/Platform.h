#pragma once

// The few operating-system services the audio library needs, one implementation per platform.
// Paths are UTF-8; the Windows implementation widens them for the wide-character API.

#include <string>

namespace quenby::audio::platform {

// Loads a shared library by its full path. Returns null when it cannot be loaded.
void* loadLibrary(const std::string& utf8Path);
void* librarySymbol(void* library, const char* name);
void unloadLibrary(void* library);

// Whether the path names a regular file that this process may open for reading.
bool isReadableFile(const std::string& utf8Path);

} // namespace quenby::audio::platform
