#include "conversion/Conversion/TemporaryOutput.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

Failure systemFailure(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.'))
        wide.pop_back();
    return Failure{QString::fromStdWString(wide)};
}

// The process named in a temporary file's name still runs.
bool processAlive(DWORD id)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED; // someone else's: assume alive
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

class WindowsTemporaryOutput final : public TemporaryOutput
{
public:
    WindowsTemporaryOutput(std::filesystem::path path, HANDLE file)
        : FPath(std::move(path)), FFile(file),
          FDescriptor(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY))
    {
    }

    ~WindowsTemporaryOutput() override
    {
        close();
        if (!FPublished)
            DeleteFileW(FPath.c_str());
    }

    Path path() const override { return Path::fromNative(FPath); }
    int descriptor() const override { return FDescriptor; }
    Path encoderPath() const override { return Path::fromNative(FPath); }
    // The encoder writes the file by its name beside our handle, which Windows keeps coherent.
    void handOver() override {}
    Result<> takeBack() override { return {}; }
    // NTFS, FAT and exFAT under Windows read back through one handle what was written through it.
    Result<> reopen() override { return {}; }

    Result<> flush() override
    {
        // The encoder wrote through a handle of its own; flushing ours flushes the same file.
        if (FFile == INVALID_HANDLE_VALUE || !FlushFileBuffers(FFile))
            return systemFailure(GetLastError());
        return {};
    }

    Result<Publication> publish(const Path& name, bool replace) override
    {
        // Our handle shares neither deletion nor renaming, which keeps cleaners off the file; the
        // move needs it closed. MOVEFILE_WRITE_THROUGH: the move is on the disk when it returns,
        // so there is no folder to flush.
        close();
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(FPath.c_str(), name.native().c_str(), flags)) {
            FPublished = true;
            return Publication{};
        }
        const DWORD error = GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return Publication{PublishOutcome::NameTaken, {}};
        return systemFailure(error);
    }

private:
    void close()
    {
        // The descriptor owns the handle once made.
        if (FDescriptor >= 0)
            _close(FDescriptor);
        else if (FFile != INVALID_HANDLE_VALUE)
            CloseHandle(FFile);
        FDescriptor = -1;
        FFile = INVALID_HANDLE_VALUE;
    }

    const std::filesystem::path FPath;
    HANDLE FFile;
    int FDescriptor;
    bool FPublished = false;
};

} // namespace

Result<std::unique_ptr<TemporaryOutput>> createTemporaryOutput(const Path& target)
{
    const std::filesystem::path folder = target.native();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path path = folder / makeTemporaryOutputName(long(GetCurrentProcessId()));
        // The encoder opens the file again to write it: reading and writing are shared. Not marked
        // hidden: the encoder's own create of a hidden file would be refused.
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return std::unique_ptr<TemporaryOutput>(
                std::make_unique<WindowsTemporaryOutput>(std::move(path), file));
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return systemFailure(error);
    }
    return systemFailure(ERROR_FILE_EXISTS);
}

std::string localHostPart()
{
    static const std::string Part = [] {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        GetComputerNameW(name, &length);
        std::uint32_t hash = 2166136261u; // FNV-1a
        for (DWORD i = 0; i < length; ++i) {
            hash ^= static_cast<std::uint32_t>(name[i]);
            hash *= 16777619u;
        }
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(hash));
        return std::string(part);
    }();
    return Part;
}

void removeAbandonedTemporaryOutputs(const Path& target)
{
    const std::filesystem::path folder = target.native();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / L".quenby-*.mp3.part").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::filesystem::path name = found.cFileName;
        const ScratchName scratch = parseScratchName(name);
        // Only this machine's: another one's processes are not seen here.
        if (scratch.kind != ScratchKind::Temporary || !scratch.madeHere ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        // A running owner both holds the file open without sharing its deletion and is alive;
        // either keeps the file.
        if (!processAlive(static_cast<DWORD>(scratch.processId)))
            DeleteFileW((folder / name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

char refusedNameCharacter(const Path& folder, const QString& fileName)
{
    // Windows refuses these on every disk.
    (void)folder;
    for (const QChar c : fileName) {
        if (c.unicode() < 0x80 && std::string_view("?:\"*<>|").find(c.toLatin1()) != std::string_view::npos)
            return c.toLatin1();
    }
    return 0;
}
