#include "TerminalOutput.h"

#include <QByteArray>

#include <cstdlib>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

int terminalWidth(std::FILE* stream)
{
#ifndef _WIN32
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    (void)stream;
#endif
    const int columns = std::atoi(qgetenv("COLUMNS").constData());
    return columns > 0 ? columns : 80;
}

} // namespace

void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stream, "%s\n", bytes.constData());
    std::fflush(stream);
}

void writeLiveLine(std::FILE* stream, const QString& status, const QString& name)
{
    // One column short of the width: a line that fills it wraps on some terminals.
    const qsizetype room = terminalWidth(stream) - 1 - status.size();
    QString shown = printableName(name);
    if (room <= 0)
        shown.clear();
    else if (shown.size() > room)
        shown = shown.left(room - 1) + QChar(0x2026);
    const QByteArray bytes = (status + shown).left(terminalWidth(stream) - 1).toUtf8();
    std::fprintf(stream, "\r\033[K%s", bytes.constData());
    std::fflush(stream);
}

void clearLiveLine(std::FILE* stream)
{
    std::fprintf(stream, "\r\033[K");
    std::fflush(stream);
}

QString printableName(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
