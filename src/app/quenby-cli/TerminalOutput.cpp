/*
 * Writes text and flushes at once, so a live line without a line break still appears.
 */
#include "TerminalOutput.h"

#include "ConsoleOutput.h"
#include "TerminalText.h"

void writeLine(std::FILE* stream, const QString& text)
{
    writeConsoleText(stream, (text + u'\n').toStdString());
    std::fflush(stream);
}

void writeLiveLine(std::FILE* stream, const QString& status, const QStringList& names)
{
    // Cleared first, since a shorter line would leave the old one's end visible.
    clearConsoleLine(stream);
    writeConsoleText(stream, fitLiveLine(status, names, terminalWidth(stream)).toStdString());
    std::fflush(stream);
}

void clearLiveLine(std::FILE* stream)
{
    clearConsoleLine(stream);
    std::fflush(stream);
}
