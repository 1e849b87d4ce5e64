#pragma once

#include <cstdio>

namespace quenby::flac {

// Opens a file for binary reading by its UTF-8 path. Returns null when it cannot be opened.
std::FILE* openFile(const char* utf8Path);

} // namespace quenby::flac
