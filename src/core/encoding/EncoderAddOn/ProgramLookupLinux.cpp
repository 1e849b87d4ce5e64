/*
 * Turns the PATH variable into a list of folders and tests a program name against them. A caller
 * passes the result of programSearchFolders to findProgram, which takes the first match, so list
 * order decides between programs of the same name. Nothing is cached: each call reads the
 * environment and the file system again.
 */
#include "encoding/EncoderAddOn/ProgramLookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

bool isRunnable(const std::filesystem::path& file)
{
    struct stat info
    {
    };
    // Directories usually carry execute permission too, so access alone would accept a folder
    // named like the program; stat follows symbolic links, so a link to a program passes.
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::filesystem::path> programSearchFolders()
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(self.parent_path());

    const char* variable = std::getenv("PATH");
    // The default stands in only for an unset PATH; one set to nothing adds no folders.
    std::string_view path = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    while (!path.empty()) {
        const size_t colon = path.find(':');
        const std::string_view entry = path.substr(0, colon);
        // An empty entry would mean the current folder, which is deliberately not searched.
        if (!entry.empty())
            folders.emplace_back(entry);
        // "/a::/b" gives "/a", an empty entry, then "/b"; the last entry has no colon and ends the
        // loop.
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    }
    return folders;
}

std::filesystem::path findProgram(const std::filesystem::path& name,
                                  const std::vector<std::filesystem::path>& folders)
{
    if (name.empty())
        return {};
    if (name.native().find('/') != std::string::npos)
        return isRunnable(name) ? name : std::filesystem::path();
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / name;
        if (isRunnable(candidate))
            return candidate;
    }
    return {};
}
