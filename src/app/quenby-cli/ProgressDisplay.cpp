#include "ProgressDisplay.h"

#include "ConsoleOutput.h"

#include <algorithm>
#include <cmath>

namespace {

int percentOf(long double part, long double whole)
{
    if (whole <= 0)
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(part / whole * 100, 0.0L, 100.0L)));
}

} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool live, qint64 totalBytes)
    : FStream(stream), FLive(live), FTotalBytes(totalBytes)
{
}

void ProgressDisplay::beginFile(const QString& name, qint64 sizeBytes)
{
    FName = name;
    FCurrentBytes = sizeBytes;
    FShownFile = FShownOverall = -1;
    if (FLive)
        print(0);
}

void ProgressDisplay::update(qint64 position, qint64 length)
{
    if (!FLive)
        return;
    const long double share = length > 0 ? static_cast<long double>(position) / length : 0.0L;
    const int file = percentOf(share, 1);
    const int overall = percentOf(FDoneBytes + share * FCurrentBytes, FTotalBytes);
    // Rewriting the line only when a figure changes keeps the terminal cheap to drive.
    if (file != FShownFile || overall != FShownOverall) {
        FShownFile = file;
        FShownOverall = overall;
        print(file);
    }
}

void ProgressDisplay::endFile(bool converted)
{
    FDoneBytes += FCurrentBytes;
    const int overall = percentOf(FDoneBytes, FTotalBytes);
    // One pass of arg() each, so that a "%1" in a file name stays as it is.
    if (FLive)
        clearConsoleLine(FStream);
    else
        writeConsoleText(FStream,
                         QStringLiteral("%1: %2 (overall %3%)\n")
                             .arg(FName, converted ? QStringLiteral("done") : QStringLiteral("failed"),
                                  QString::number(overall))
                             .toStdString());
    std::fflush(FStream);
}

void ProgressDisplay::print(int filePercent)
{
    clearConsoleLine(FStream);
    writeConsoleText(FStream, QStringLiteral("%1  %2%  (overall %3%)")
                                  .arg(FName, QStringLiteral("%1").arg(filePercent, 3),
                                       QString::number(std::max(FShownOverall, 0)))
                                  .toStdString());
    std::fflush(FStream);
}
