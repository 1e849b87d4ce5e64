#pragma once

#include <cstdio>

namespace quenby::flac {

// Opens a regular file for binary reading by its UTF-8 path. Returns null when it cannot be
// opened or is not a regular file.
std::FILE* openFile(const char* utf8Path);

} // namespace quenby::flac
