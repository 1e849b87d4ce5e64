#include "ProgressDisplay.h"

#include "TerminalOutput.h"
#include "TerminalText.h"

#include <algorithm>
#include <cmath>

namespace {

QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool live, int fileCount, qint64 totalBytes)
    : FStream(stream), FLive(live), FFileCount(fileCount), FTotalBytes(totalBytes)
{
    FClock.start();
}

void ProgressDisplay::beginFile(int index, const QString& name, qint64 sizeBytes)
{
    FRunning.insert(index, {name, sizeBytes, 0});
    FLatestName = name;
    if (FLive)
        print();
}

void ProgressDisplay::update(int index, qint64 position, qint64 length)
{
    if (!FLive)
        return;
    const auto it = FRunning.find(index);
    if (it == FRunning.end())
        return;
    it->share = length > 0 ? std::clamp(static_cast<long double>(position) / length, 0.0L, 1.0L) : 0.0L;
    // Rewriting the line only when a figure changes keeps the terminal cheap to drive.
    const int overall = overallPercent();
    const qint64 seconds = FClock.elapsed() / 1000;
    if (overall != FShownOverall || seconds != FShownSeconds)
        print();
}

void ProgressDisplay::endFile(int index, const QString& outcome)
{
    const Running ended = FRunning.take(index);
    FDoneBytes += ended.sizeBytes;
    ++FDoneFiles;
    if (FLive) {
        print();
        return;
    }
    writeLine(FStream, QStringLiteral("[%1/%2] %3: %4 (overall %5%)")
                           .arg(FDoneFiles)
                           .arg(FFileCount)
                           .arg(EscapeForTerminal(ended.name), outcome)
                           .arg(overallPercent()));
}

void ProgressDisplay::clear()
{
    if (FLive)
        clearLiveLine(FStream);
}

int ProgressDisplay::overallPercent() const
{
    if (FTotalBytes <= 0)
        return 0;
    long double done = FDoneBytes;
    for (const Running& running : FRunning)
        done += running.share * running.sizeBytes;
    return static_cast<int>(std::nearbyint(std::clamp(done / FTotalBytes * 100, 0.0L, 100.0L)));
}

void ProgressDisplay::print()
{
    FShownOverall = overallPercent();
    const qint64 elapsedMs = FClock.elapsed();
    FShownSeconds = elapsedMs / 1000;
    QString left;
    // A guess from the pace so far; none until there is a pace to go by.
    if (FShownOverall > 0 && elapsedMs > 1000) {
        const qint64 remaining = elapsedMs * (100 - FShownOverall) / FShownOverall / 1000;
        left = QStringLiteral("  %1 left").arg(clockText(remaining));
    }
    const QString status =
        QStringLiteral("[%1/%2] %3%%4  ").arg(FDoneFiles).arg(FFileCount).arg(FShownOverall).arg(left);
    writeLiveLine(FStream, status, FLatestName);
}
