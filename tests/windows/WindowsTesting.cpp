/*
 * Runs the test functions in the order given and turns their recorded failures into a process exit
 * status, and wraps the Win32 calls the tests need. Failed checks do not unwind a test: they raise
 * a counter shared across the program, and the runner compares it before and after each test. The
 * text helpers convert between UTF-16 and UTF-8 so that failure messages can be printed as bytes.
 * The counters are plain integers without locking, so checks belong on the thread that runs the
 * tests.
 */
#include "WindowsTesting.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace windows_testing {

namespace {

int failures = 0;
int wineDifferences = 0;

} // namespace

int runTests(std::initializer_list<TestCase> tests)
{
    int failedTests = 0;
    for (const TestCase& test : tests) {
        // A test returns nothing, so it is judged by whether the counter grew: going from 2 to 5
        // makes one failed test, not three.
        const int before = failures;
        std::printf("RUN   %s\n", test.name);
        std::fflush(stdout);
        test.run();
        const bool passed = failures == before;
        failedTests += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "PASS " : "FAIL ", test.name);
        std::fflush(stdout);
    }
    std::printf("%d of %zu tests failed", failedTests, tests.size());
    if (wineDifferences > 0)
        std::printf(" (%d known Wine differences)", wineDifferences);
    std::printf("\n");
    return failedTests == 0 ? 0 : 1;
}

// Returns normally, so the test goes on after a failed check. The flush keeps the message even if
// the next step crashes the process.
void fail(const char* file, int line, const std::string& what)
{
    ++failures;
    std::printf("  %s:%d: check failed: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

// Leaves the failure counter alone, so the test still passes and the exit status is unaffected.
void knownWineDifference(const char* file, int line, const std::string& what, const char* reason)
{
    ++wineDifferences;
    std::printf("  %s:%d: known Wine difference (%s): %s\n", file, line, reason, what.c_str());
    std::fflush(stdout);
}

bool runningUnderWine()
{
    // Wine's ntdll exports this function and the one in Windows does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string describe(const std::string& value)
{
    return '"' + value + '"';
}

std::string describe(const std::u16string& value)
{
    return describe(toUtf8(value));
}

std::string describe(const std::vector<std::string>& values)
{
    std::string text = "{";
    // The text holds only the brace before the first value, so a size above 1 means a separator is
    // due: {"a", "b"}.
    for (const std::string& value : values)
        text += (text.size() > 1 ? ", " : "") + describe(value);
    return text + "}";
}

std::string describe(const std::vector<std::u16string>& values)
{
    std::vector<std::string> utf8;
    for (const std::u16string& value : values)
        utf8.push_back(toUtf8(value));
    return describe(utf8);
}

std::string describe(std::int64_t value)
{
    return std::to_string(value);
}

std::string toUtf8(std::u16string_view text)
{
    // The Win32 conversion rejects a length of 0, so empty text is answered here.
    if (text.empty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted: "ü" is one
    // unit in and 2 bytes out.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::u16string toUtf16(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length);
    return wide;
}

std::u16string pathUtf16(const std::filesystem::path& path)
{
    // Windows paths are already UTF-16, so the units are copied one by one and surrogate pairs
    // stay intact.
    const std::wstring& native = path.native();
    return std::u16string(native.begin(), native.end());
}

std::filesystem::path programFolder()
{
    std::wstring self(32768, L'\0');
    // The call returns the length without the terminator, which trims the buffer to the path
    // itself.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path();
}

TemporaryFolder::TemporaryFolder()
{
    // Tells apart folders made by one process; the process id in the name tells apart programs
    // running at once.
    static int counter = 0;
    std::wstring base(MAX_PATH + 1, L'\0');
    base.resize(GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
    // A fresh Wine prefix names a temporary folder that does not exist yet.
    CreateDirectoryW(base.c_str(), nullptr);
    FPath = std::filesystem::path(base) / (L"Quenby Grüße 日本 " + std::to_wstring(GetCurrentProcessId()) +
                                           L'-' + std::to_wstring(++counter));
    std::error_code ignored;
    // Process ids are reused, so a folder left by an earlier run may have this name; it is removed
    // to start empty.
    std::filesystem::remove_all(FPath, ignored);
    CreateDirectoryW(FPath.c_str(), nullptr);
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::string readFile(const std::filesystem::path& file)
{
    // Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& file, std::string_view contents)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string runProgram(const std::filesystem::path& program, const std::u16string& commandLine,
                       std::uint32_t& exitCode)
{
    // This value remains if the pipe or the process cannot be created.
    exitCode = 0xFFFFFFFFu;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return {};
    // Both ends were created inheritable; the child should get only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // CreateProcessW may modify the command line, so it gets a writable copy.
    std::wstring line(commandLine.begin(), commandLine.end());
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // While this process holds a write end, the read loop below would never see the end of the
    // output.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // The pipe is drained before the wait, since a child blocked on a full pipe would never
        // exit.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        exitCode = code;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(readEnd);
    return output;
}

void setEnvironment(const char16_t* name, const std::u16string& value)
{
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name),
                            reinterpret_cast<const wchar_t*>(value.c_str()));
}

bool processEnds(std::uint32_t processId)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr)
        return true; // already gone
    // A process handle is signalled on exit; still running after 10 seconds gives false.
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

} // namespace windows_testing
