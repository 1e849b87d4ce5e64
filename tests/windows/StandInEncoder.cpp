// Plays an encoder for the Windows tests, with the faults the real one cannot be made to show.
// The first argument says what to do:
//   copy FILE          reads standard input to its end into FILE, exits 0
//   exit CODE TEXT     writes TEXT (UTF-8 here) to standard error in the ANSI code page, as a
//                      program with an ANSI main() does, and exits with CODE without reading
//   crash              writes a line to standard error and dies of an access violation
//   stop-reading       reads nothing and never exits
//   never-exit         reads standard input to its end and never exits
//   helper PIDFILE     starts "stop-reading" as a helper that inherits its standard handles,
//                      writes the helper's process id to PIDFILE and exits 3 without reading

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void writeErrors(const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
}

std::string inCodePage(UINT codePage, const wchar_t* text)
{
    const int length = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

bool readToEnd(HANDLE output)
{
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        DWORD written = 0;
        if (output != nullptr && !WriteFile(output, buffer, got, &written, nullptr))
            return false;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A crash ends the process with its exception code instead of starting a debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"copy" && argc > 2) {
        const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            writeErrors("Can't init outfile\n");
            return 1;
        }
        const bool copied = readToEnd(file);
        CloseHandle(file);
        writeErrors("encoding done\n");
        return copied ? 0 : 1;
    }
    if (mode == L"exit" && argc > 3) {
        writeErrors("progress 10%\r" + inCodePage(CP_ACP, argv[3]) + "\n\n");
        return _wtoi(argv[2]);
    }
    if (mode == L"crash") {
        writeErrors("about to crash\n");
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
    if (mode == L"stop-reading") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"never-exit") {
        readToEnd(nullptr);
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"helper" && argc > 2) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"helper stop-reading";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
            return 2;
        const std::string pid = std::to_string(info.dwProcessId);
        const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
        CloseHandle(file);
        writeErrors("helper started\n");
        return 3;
    }
    writeErrors("unknown mode\n");
    return 2;
}
