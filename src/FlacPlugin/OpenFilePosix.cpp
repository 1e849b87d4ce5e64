#include "OpenFile.h"

namespace quenby::flac {

std::FILE* openFile(const char* utf8Path)
{
    // "e": close on exec, so an encoder child process never inherits the source file.
    return std::fopen(utf8Path, "rbe");
}

} // namespace quenby::flac
