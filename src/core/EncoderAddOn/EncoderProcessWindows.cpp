#include "EncoderProcess.h"

#include "ErrorLineCollector.h"
#include "ProgramLookup.h"
#include "WindowsCommandLine.h"

// windows.h and the library's bass.h cannot meet in one file (both define DWORD and BOOL), so this
// file sees only the add-on's own EncoderProcess interface.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long an encoder may take to exit after its input was closed before it is ended. LAME only
// has to flush its last frames; a program that ignores the end of its input must not hang us.
constexpr DWORD ExitGraceMilliseconds = 5000;
// After the encoder has exited, how long the reader may take to reach the end of the error output
// before its read is cancelled (a helper of the encoder may still hold the pipe open).
constexpr DWORD ReaderGraceMilliseconds = 2000;

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : FHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        reset(std::exchange(other.FHandle, nullptr));
        return *this;
    }
    ~UniqueHandle() { reset(); }
    HANDLE get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (FHandle != nullptr)
            CloseHandle(FHandle);
        FHandle = handle;
    }

private:
    HANDLE FHandle = nullptr;
};

class WindowsEncoderProcess final : public EncoderProcess
{
public:
    WindowsEncoderProcess(UniqueHandle process, UniqueHandle input, UniqueHandle errors)
        : FProcess(std::move(process)), FInput(std::move(input)), FErrors(std::move(errors))
    {
    }

    ~WindowsEncoderProcess() override
    {
        if (!FFinished)
            finish();
    }

    bool startReader()
    {
        FReader.reset(CreateThread(nullptr, 0, &WindowsEncoderProcess::readErrors, this, 0, nullptr));
        return static_cast<bool>(FReader);
    }

    bool write(const void* data, std::size_t length) override
    {
        if (FInputLost || !FInput)
            return false;
        auto* next = static_cast<const char*>(data);
        while (length > 0) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 20));
            DWORD written = 0;
            // ERROR_NO_DATA or ERROR_BROKEN_PIPE: the encoder closed its input.
            if (!WriteFile(FInput.get(), next, chunk, &written, nullptr)) {
                FInputLost = true;
                return false;
            }
            next += written;
            length -= written;
        }
        return true;
    }

    bool isRunning() override
    {
        return !FInputLost && WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT;
    }

    EncoderExit finish() override
    {
        FFinished = true;
        // An encoder that ended before its input was closed did not encode everything.
        const bool endedEarly = FInputLost || WaitForSingleObject(FProcess.get(), 0) == WAIT_OBJECT_0;
        FInput.reset();
        bool ended = false;
        if (WaitForSingleObject(FProcess.get(), ExitGraceMilliseconds) == WAIT_TIMEOUT) {
            TerminateProcess(FProcess.get(), 1);
            WaitForSingleObject(FProcess.get(), INFINITE);
            ended = true;
        }
        DWORD code = 0;
        GetExitCodeProcess(FProcess.get(), &code);
        if (FReader) {
            if (WaitForSingleObject(FReader.get(), ReaderGraceMilliseconds) == WAIT_TIMEOUT) {
                // A cancel that arrives between two reads is lost, so repeat it until the thread ends.
                do
                    CancelSynchronousIo(FReader.get());
                while (WaitForSingleObject(FReader.get(), 100) == WAIT_TIMEOUT);
            }
        } else {
            FLines.finish();
        }

        EncoderExit exit;
        // Windows has no signals; an encoder that crashed reports its exception code here.
        exit.exitCode = ended ? -1 : static_cast<int>(code);
        exit.clean = !ended && code == 0 && !endedEarly;
        exit.lastErrorLine = FLines.lastLine();
        return exit;
    }

private:
    static DWORD WINAPI readErrors(void* context)
    {
        auto* self = static_cast<WindowsEncoderProcess*>(context);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(self->FErrors.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            self->FLines.feed(buffer, got);
        self->FLines.finish();
        return 0;
    }

    UniqueHandle FProcess;
    UniqueHandle FInput;
    UniqueHandle FErrors;
    UniqueHandle FReader;
    ErrorLineCollector FLines; // touched by the reader thread until it has ended
    std::atomic<bool> FInputLost = false;
    bool FFinished = false;
};

} // namespace

std::unique_ptr<EncoderProcess> startEncoderProcess(const std::string& commandLine, EncoderStartError& error)
{
    const std::vector<std::string> arguments = splitWindowsCommandLine(commandLine);
    const std::filesystem::path program =
        arguments.empty()
            ? std::filesystem::path()
            : findProgram(std::filesystem::path(widen(arguments.front())), programSearchFolders());
    if (program.empty()) {
        error = EncoderStartError::ProgramNotFound;
        return nullptr;
    }

    error = EncoderStartError::CannotStart;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handles[4] = {};
    if (!CreatePipe(&handles[0], &handles[1], &inheritable, 0))
        return nullptr;
    UniqueHandle inputRead(handles[0]), inputWrite(handles[1]);
    if (!CreatePipe(&handles[2], &handles[3], &inheritable, 0))
        return nullptr;
    UniqueHandle errorRead(handles[2]), errorWrite(handles[3]);
    // Our ends of the pipes stay ours.
    SetHandleInformation(inputWrite.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errorRead.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr));
    if (!nul)
        return nullptr;

    // The encoder inherits exactly its three standard handles, whatever else is inheritable.
    HANDLE inherited[3] = {inputRead.get(), nul.get(), errorWrite.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return nullptr;
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                              nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputRead.get();
    startup.StartupInfo.hStdOutput = nul.get();
    startup.StartupInfo.hStdError = errorWrite.get();
    startup.lpAttributeList = attributes;

    // The encoder parses the command line itself, by the same rules the splitting above used.
    std::wstring line = widen(commandLine);
    PROCESS_INFORMATION info{};
    // A group of its own keeps Ctrl+C in a console for us alone; we end the encoder ourselves.
    const BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup.StartupInfo, &info);
    DeleteProcThreadAttributeList(attributes);
    if (!started)
        return nullptr;
    CloseHandle(info.hThread);
    UniqueHandle process(info.hProcess);

    auto encoder = std::make_unique<WindowsEncoderProcess>(std::move(process), std::move(inputWrite),
                                                           std::move(errorRead));
    if (!encoder->startReader())
        return nullptr; // finishing in the destructor closes the input and waits for the encoder
    error = EncoderStartError::None;
    return encoder;
}
