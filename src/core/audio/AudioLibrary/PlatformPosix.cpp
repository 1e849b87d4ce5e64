#include "audio/AudioLibrary/Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenby::audio::platform {

void* loadLibrary(const std::string& utf8Path)
{
    // RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
    return dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void unloadLibrary(void* library)
{
    dlclose(library);
}

bool isReadableFile(const std::string& utf8Path)
{
    // Non-blocking, so that a FIFO cannot hold the caller until a writer comes.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

} // namespace quenby::audio::platform
