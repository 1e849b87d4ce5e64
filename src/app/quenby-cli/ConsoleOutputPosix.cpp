/*
 * Sends UTF-8 bytes to the stream unchanged; clearing writes its escape sequence without asking
 * isConsole.
 */
#include "ConsoleOutput.h"

#include <unistd.h>

bool isConsole(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

void writeConsoleText(std::FILE* stream, std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

void clearConsoleLine(std::FILE* stream)
{
    std::fputs("\r\033[K", stream);
}
