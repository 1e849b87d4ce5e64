#include "ConsoleOutput.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace {

// The console behind stream, or null when it is a file, a pipe or nothing.
HANDLE consoleOf(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

void writeWide(HANDLE console, const std::wstring& text)
{
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

bool isConsole(std::FILE* stream)
{
    return consoleOf(stream) != nullptr;
}

void writeConsoleText(std::FILE* stream, std::string_view utf8)
{
    const HANDLE console = consoleOf(stream);
    if (console == nullptr) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    // What the C runtime still holds for the console goes first.
    std::fflush(stream);
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    writeWide(console, wide);
}

void clearConsoleLine(std::FILE* stream)
{
    const HANDLE console = consoleOf(stream);
    if (console == nullptr) {
        std::fputs("\r\033[K", stream);
        return;
    }
    std::fflush(stream);
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    // Windows 10 and later take the sequence once asked to; a classic console would show it.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        writeWide(console, L"\r\x1b[K");
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info))
        return;
    const COORD lineStart{0, info.dwCursorPosition.Y};
    DWORD filled = 0;
    FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X), lineStart, &filled);
    FillConsoleOutputAttribute(console, info.wAttributes, static_cast<DWORD>(info.dwSize.X), lineStart,
                               &filled);
    SetConsoleCursorPosition(console, lineStart);
}
