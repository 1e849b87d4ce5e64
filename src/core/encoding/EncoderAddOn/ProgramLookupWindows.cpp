/*
 * Builds the folder list from the running module's path and the PATH variable, then looks for the
 * program in it. Both findProgram branches complete the name with withExecutableExtension before
 * isRunnable tests it, so the path returned names the file that was tested. A file counts as
 * runnable when it exists and is no directory; its contents are not examined.
 */
#include "encoding/EncoderAddOn/ProgramLookup.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

bool isRunnable(const std::filesystem::path& file)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// CreateProcess appends ".exe" to a program named without an extension; so do we.
std::filesystem::path withExecutableExtension(std::filesystem::path file)
{
    // "lame" becomes "lame.exe", while "lame.1" already has an extension and stays as it is.
    if (!file.has_extension())
        file += L".exe";
    return file;
}

} // namespace

std::vector<std::filesystem::path> programSearchFolders()
{
    std::vector<std::filesystem::path> folders;
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length == 0)
            break;
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length proves it whole; otherwise the buffer doubles, 260 to 520 and so on.
        if (length < self.size()) {
            self.resize(length);
            folders.push_back(std::filesystem::path(self).parent_path());
            break;
        }
        self.resize(self.size() * 2);
    }

    const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (needed == 0)
        return folders;
    std::wstring value(needed, L'\0');
    // The size asked for first counts the terminating null, the length returned here does not, so
    // the resize drops it from the last entry.
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), needed));
    std::wstring_view path = value;
    while (!path.empty()) {
        const size_t semicolon = path.find(L';');
        std::wstring_view entry = path.substr(0, semicolon);
        // Entries may be quoted to hold a semicolon-free path with blanks.
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        if (!entry.empty())
            folders.emplace_back(entry);
        path = semicolon == std::wstring_view::npos ? std::wstring_view() : path.substr(semicolon + 1);
    }
    return folders;
}

std::filesystem::path findProgram(const std::filesystem::path& name,
                                  const std::vector<std::filesystem::path>& folders)
{
    if (name.empty())
        return {};
    // A name with a drive but no separator, such as "C:lame", is also tested as given and never
    // joined to the folders.
    if (name.has_parent_path() || name.has_root_name()) {
        const std::filesystem::path file = withExecutableExtension(name);
        return isRunnable(file) ? file : std::filesystem::path();
    }
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path candidate = withExecutableExtension(folder / name);
        if (isRunnable(candidate))
            return candidate;
    }
    return {};
}
