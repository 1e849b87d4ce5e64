#include "encoding/EncoderAddOn/EncoderProcess.h"

#include "encoding/EncoderAddOn/ErrorLineCollector.h"
#include "encoding/EncoderAddOn/ProgramLookup.h"
#include "encoding/EncoderAddOn/WindowsCommandLine.h"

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
// The exit code we give an encoder that we end ourselves.
constexpr UINT EndedByUsCode = 1;
constexpr DWORD PipeBufferSize = 64 * 1024;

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

// The encoder's error output is text in whatever its C runtime wrote: UTF-8 from a program that
// writes UTF-8, otherwise the ANSI code page, in which a program with an ANSI main() receives and
// prints its file names.
std::string toUtf8(const std::string& text)
{
    if (text.empty())
        return text;
    const int size = static_cast<int>(text.size());
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) > 0)
        return text;
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), utf8Length, nullptr, nullptr);
    return utf8;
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

UniqueHandle makeEvent()
{
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// A pipe whose end for us is opened for overlapped I/O, so a wait on it can also watch the
// encoder and the abort request; anonymous pipes cannot do that. The encoder's end is an ordinary
// inheritable handle. toChild: we write and the encoder reads.
bool makePipe(bool toChild, UniqueHandle& ours, UniqueHandle& theirs)
{
    static std::atomic<unsigned> counter = 0;
    const std::wstring name = L"\\\\.\\pipe\\Quenby.Encoder." + std::to_wstring(GetCurrentProcessId()) +
                              L'.' + std::to_wstring(++counter);
    ours = UniqueHandle(
        CreateNamedPipeW(name.c_str(),
                         (toChild ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
                             FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                         PipeBufferSize, PipeBufferSize, 0, nullptr));
    if (!ours)
        return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    theirs = UniqueHandle(CreateFileW(name.c_str(), toChild ? GENERIC_READ : GENERIC_WRITE, 0, &inheritable,
                                      OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(theirs);
}

// A job that ends every process in it when its last handle closes: the encoder and any helper it
// starts can be ended together, and none outlives us.
UniqueHandle makeJob()
{
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        job.reset();
    return job;
}

class WindowsEncoderProcess final : public EncoderProcess
{
public:
    WindowsEncoderProcess(UniqueHandle process, UniqueHandle job, UniqueHandle input, UniqueHandle errors)
        : FProcess(std::move(process)), FJob(std::move(job)), FInput(std::move(input)),
          FErrors(std::move(errors)), FWriteDone(makeEvent()), FReadDone(makeEvent()), FAbort(makeEvent()),
          FStopReading(makeEvent()), FHurry(makeEvent())
    {
    }

    ~WindowsEncoderProcess() override
    {
        if (!FFinished)
            finish();
    }

    bool startReader()
    {
        if (!FWriteDone || !FReadDone || !FAbort || !FStopReading)
            return false;
        FReader.reset(CreateThread(nullptr, 0, &WindowsEncoderProcess::readErrors, this, 0, nullptr));
        return static_cast<bool>(FReader);
    }

    bool write(const void* data, std::size_t length) override
    {
        if (FInputLost || FAborted || !FInput)
            return false;
        auto* next = static_cast<const char*>(data);
        while (length > 0) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 20));
            OVERLAPPED operation{};
            operation.hEvent = FWriteDone.get();
            ResetEvent(operation.hEvent);
            DWORD written = 0;
            bool done = WriteFile(FInput.get(), next, chunk, nullptr, &operation) != FALSE;
            if (!done && GetLastError() == ERROR_IO_PENDING) {
                // The encoder may stop reading, or exit while a helper of its keeps the pipe open:
                // then nobody drains the pipe and only the encoder's end or an abort frees us.
                const HANDLE events[3] = {operation.hEvent, FAbort.get(), FProcess.get()};
                if (WaitForMultipleObjects(3, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(FInput.get(), &operation);
                    GetOverlappedResult(FInput.get(), &operation, &written, TRUE);
                    FInputLost = true;
                    return false;
                }
                done = true;
            }
            // ERROR_NO_DATA or ERROR_BROKEN_PIPE: the encoder closed its input.
            if (!done || !GetOverlappedResult(FInput.get(), &operation, &written, TRUE) || written == 0) {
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
        return !FInputLost && !FAborted && WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT;
    }

    void abort() override
    {
        FAborted = true;
        endEncoder();
        SetEvent(FAbort.get());
    }

    void hurry() override { SetEvent(FHurry.get()); }

    EncoderExit finish() override
    {
        FFinished = true;
        // An encoder that ended before its input was closed did not encode everything.
        const bool endedEarly = FInputLost || WaitForSingleObject(FProcess.get(), 0) == WAIT_OBJECT_0;
        FInput.reset();
        const HANDLE ends[2] = {FProcess.get(), FHurry.get()};
        const DWORD ended = FHurry ? WaitForMultipleObjects(2, ends, FALSE, ExitGraceMilliseconds)
                                   : WaitForSingleObject(FProcess.get(), ExitGraceMilliseconds);
        const bool hurried = ended == WAIT_OBJECT_0 + 1;
        if (ended == WAIT_TIMEOUT ||
            (hurried && WaitForSingleObject(FProcess.get(), HurriedExitMilliseconds) == WAIT_TIMEOUT)) {
            FEndedByUs = true;
            endEncoder();
        }
        WaitForSingleObject(FProcess.get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(FProcess.get(), &code);
        // What the encoder left in the pipe is taken; a helper of its that still holds the pipe
        // open is not waited for.
        SetEvent(FStopReading.get());
        if (FReader)
            WaitForSingleObject(FReader.get(), INFINITE);
        else
            FLines.finish();

        EncoderExit exit;
        const bool endedByUs = FEndedByUs || FAborted;
        // Windows has no signals; an encoder that crashed reports its exception code here (for
        // example 0xC0000005, a negative number). An encoder's own exit(-1) gives 0xFFFFFFFF, which
        // would read as "ended by us": it is reported as 255, as POSIX reports the same exit(-1).
        const int exitCode = code == 0xFFFFFFFFu ? 255 : static_cast<int>(code);
        exit.exitCode = endedByUs ? -1 : exitCode;
        exit.clean = !endedByUs && code == 0 && !endedEarly;
        exit.ignoredEnd = FEndedByUs && !hurried && !FAborted && !endedEarly;
        exit.lastErrorLine = toUtf8(FLines.lastLine());
        return exit;
    }

private:
    // Ends the encoder together with any helper it started.
    void endEncoder()
    {
        if (!FJob || !TerminateJobObject(FJob.get(), EndedByUsCode))
            TerminateProcess(FProcess.get(), EndedByUsCode);
    }

    static DWORD WINAPI readErrors(void* context)
    {
        static_cast<WindowsEncoderProcess*>(context)->readErrors();
        return 0;
    }

    void readErrors()
    {
        char buffer[4096];
        for (;;) {
            OVERLAPPED operation{};
            operation.hEvent = FReadDone.get();
            ResetEvent(operation.hEvent);
            DWORD got = 0;
            if (!ReadFile(FErrors.get(), buffer, sizeof buffer, nullptr, &operation) &&
                GetLastError() != ERROR_IO_PENDING)
                break; // ERROR_BROKEN_PIPE: the end of the error output
            const HANDLE events[2] = {operation.hEvent, FStopReading.get()};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(FErrors.get(), &operation);
                if (GetOverlappedResult(FErrors.get(), &operation, &got, TRUE) && got > 0)
                    FLines.feed(buffer, got);
                drainErrors(buffer, sizeof buffer);
                break;
            }
            if (!GetOverlappedResult(FErrors.get(), &operation, &got, TRUE))
                break;
            FLines.feed(buffer, got);
        }
        FLines.finish();
    }

    // Takes what is waiting in the error pipe without waiting for more.
    void drainErrors(char* buffer, DWORD size)
    {
        DWORD available = 0;
        while (PeekNamedPipe(FErrors.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            OVERLAPPED operation{};
            operation.hEvent = FReadDone.get();
            ResetEvent(operation.hEvent);
            DWORD got = 0;
            if (!ReadFile(FErrors.get(), buffer, std::min(size, available), nullptr, &operation) &&
                GetLastError() != ERROR_IO_PENDING)
                return;
            if (!GetOverlappedResult(FErrors.get(), &operation, &got, TRUE) || got == 0)
                return;
            FLines.feed(buffer, got);
        }
    }

    UniqueHandle FProcess;
    UniqueHandle FJob; // null when the system refused a job; the encoder alone is ended then
    UniqueHandle FInput;
    UniqueHandle FErrors;
    UniqueHandle FWriteDone;
    UniqueHandle FReadDone;
    UniqueHandle FAbort;
    UniqueHandle FStopReading;
    UniqueHandle FHurry; // set by hurry(): finish() waits a moment only
    UniqueHandle FReader;
    ErrorLineCollector FLines; // touched by the reader thread until it has ended
    std::atomic<bool> FInputLost = false;
    std::atomic<bool> FAborted = false;
    bool FEndedByUs = false;
    bool FFinished = false;
};

} // namespace

std::unique_ptr<EncoderProcess> startEncoderProcess(const std::vector<std::string>& arguments, int output,
                                                    EncoderStartFailure& failure)
{
    // The temporary file is named on the command line: while we hold it open, sharing neither
    // its deletion nor its renaming, nobody can put anything else under its name.
    (void)output;
    const std::filesystem::path program =
        arguments.empty()
            ? std::filesystem::path()
            : findProgram(std::filesystem::path(widen(arguments.front())), programSearchFolders());
    if (program.empty()) {
        failure = {EncoderStartError::ProgramNotFound, ERROR_FILE_NOT_FOUND};
        return nullptr;
    }
    const auto cannotStart = [&failure] {
        failure = {EncoderStartError::CannotStart, static_cast<int>(GetLastError())};
        return nullptr;
    };
    UniqueHandle inputWrite, inputRead, errorRead, errorWrite;
    if (!makePipe(true, inputWrite, inputRead) || !makePipe(false, errorRead, errorWrite))
        return cannotStart();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr));
    if (!nul)
        return cannotStart();

    // The encoder inherits exactly its three standard handles, whatever else is inheritable.
    HANDLE inherited[3] = {inputRead.get(), nul.get(), errorWrite.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return cannotStart();
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                              nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputRead.get();
    startup.StartupInfo.hStdOutput = nul.get();
    startup.StartupInfo.hStdError = errorWrite.get();
    startup.lpAttributeList = attributes;

    // The encoder splits its command line itself, by the rules the quoting follows.
    std::wstring line = widen(joinWindowsCommandLine(arguments));
    PROCESS_INFORMATION info{};
    // A group of its own keeps Ctrl+C in a console for us alone; we end the encoder ourselves. It
    // starts suspended so that it is in its job before it can start a helper.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP |
                                            CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                        nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD startError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        SetLastError(startError);
        return cannotStart();
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    UniqueHandle job = makeJob();
    // Before Windows 8 a process already in a job cannot be put into another one.
    if (job && !AssignProcessToJobObject(job.get(), process.get()))
        job.reset();
    ResumeThread(thread.get());
    inputRead.reset();
    errorWrite.reset();

    auto encoder = std::make_unique<WindowsEncoderProcess>(std::move(process), std::move(job),
                                                           std::move(inputWrite), std::move(errorRead));
    if (!encoder->startReader())
        return cannotStart(); // finishing in the destructor closes the input and waits for it
    failure = {};
    return encoder;
}
