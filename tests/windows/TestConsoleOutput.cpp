// quenby-cli's output on Windows: UTF-8 into files and pipes, UTF-16 into a console, and no
// escape sequence shown on a console that does not take it.

#include "ConsoleOutput.h"
#include "WindowsTesting.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

using namespace windows_testing;

namespace {

const std::string Name = "Grüße — 日本 🎵.flac";

void fileGetsUtf8()
{
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / L"out.txt";
    std::FILE* stream = _wfopen(file.c_str(), L"wb");
    CHECK(stream != nullptr);
    if (stream == nullptr)
        return;
    CHECK(!isConsole(stream));
    writeConsoleText(stream, "converted: " + Name + "\n");
    clearConsoleLine(stream);
    std::fclose(stream);
    CHECK_EQ(readFile(file), "converted: " + Name + "\n\r\033[K");
}

// A console of our own, read back through the console API.
void consoleGetsUtf16()
{
    FreeConsole();
    AllocConsole();
    // Opened like a standard handle of a console program: reading and writing.
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const bool usable = console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode);
    WINE_DIFFERENCE(
        usable, "Wine run without a terminal gives a console whose handles fail with ERROR_INVALID_HANDLE");
    if (!usable)
        return;
    std::FILE* stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), 0), "w");
    CHECK(stream != nullptr);
    if (stream == nullptr)
        return;
    CHECK(isConsole(stream));
    CONSOLE_SCREEN_BUFFER_INFO before;
    GetConsoleScreenBufferInfo(console, &before);
    auto lineText = [&](SHORT row) {
        std::wstring text(80, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, text.data(), 80, COORD{0, row}, &read);
        text.resize(read);
        return toUtf8(std::u16string(text.begin(), text.end()));
    };
    // Greek is not in the western ANSI code page: printf would show "?" for it.
    const std::string text = "Grüße Ωμέγα 50%";
    writeConsoleText(stream, text);
    CHECK_EQ(lineText(before.dwCursorPosition.Y).substr(0, text.size()), text);
    clearConsoleLine(stream);
    CONSOLE_SCREEN_BUFFER_INFO after;
    GetConsoleScreenBufferInfo(console, &after);
    CHECK_EQ(after.dwCursorPosition.X, 0);
    // Neither the sequence nor the old text is left on the line.
    CHECK(lineText(after.dwCursorPosition.Y).find_first_not_of(' ') == std::string::npos);
    std::fclose(stream);
    FreeConsole();
}

} // namespace

int wmain()
{
    return runTests({
        {"fileGetsUtf8", fileGetsUtf8},
        {"consoleGetsUtf16", consoleGetsUtf16},
    });
}
