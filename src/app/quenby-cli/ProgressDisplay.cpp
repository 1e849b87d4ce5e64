/*
 * Shows the progress of a run in one of two ways. Live, print() redraws a single line with the
 * overall figures and the names of the running files; otherwise a line is written whenever a file
 * ends or is cancelled. Both take their figures from FProgress, which the begin, update, end and
 * cancel calls keep current. Files are known by their index, so names and sizes must be in the
 * same order.
 */
#include "ProgressDisplay.h"

#include "ConsoleOutput.h"
#include "TerminalOutput.h"
#include "TerminalText.h"

#include <algorithm>

namespace {

// Minutes are not split into hours: 140 seconds give "2:20" and 3700 give "61:40".
QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool live, QStringList names,
                                 const QList<std::int64_t>& sizes)
    : FStream(stream), FLive(live), FNames(std::move(names)), FProgress(sizes)
{
    FClock.start();
}

void ProgressDisplay::beginFile(int index)
{
    FProgress.fileStarted(index);
    if (FLive)
        print();
}

void ProgressDisplay::update(int index, qint64 position, qint64 length)
{
    // Without a live line, positions inside a file are not recorded, and FProgress hears just of
    // starts and ends.
    if (!FLive)
        return;
    FProgress.fileProgress(index, position, length);
    // Rewriting the line only when a figure changes keeps the terminal cheap to drive.
    const int overall = std::clamp(FProgress.overallPercentage(), 0, 100);
    const qint64 seconds = FClock.elapsed() / 1000;
    if (overall != FShownOverall || seconds != FShownSeconds)
        print();
}

void ProgressDisplay::endFile(int index, const QString& outcome)
{
    // Comes first, so that the figures printed below take in this file.
    FProgress.fileFinished(index);
    if (FLive) {
        print();
        return;
    }
    writeLine(FStream, QStringLiteral("[%1/%2] %3: %4 (overall %5%)")
                           .arg(FProgress.finishedCount())
                           .arg(FProgress.fileCount())
                           .arg(escapeForTerminal(FNames.at(index)), outcome)
                           .arg(std::clamp(FProgress.overallPercentage(), 0, 100)));
}

void ProgressDisplay::cancelFile(int index)
{
    FProgress.fileStopped(index);
    if (FLive) {
        print();
        return;
    }
    writeLine(FStream, QStringLiteral("[%1/%2] %3: cancelled")
                           .arg(FProgress.finishedCount())
                           .arg(FProgress.fileCount())
                           .arg(escapeForTerminal(FNames.at(index))));
}

// The shown figures are kept, so update() redraws the line once the percentage or the second
// changes, not at once.
void ProgressDisplay::clear()
{
    if (FLive)
        clearLiveLine(FStream);
}

void ProgressDisplay::print()
{
    // Remembers what is on the screen; update() compares against these two values.
    FShownOverall = std::clamp(FProgress.overallPercentage(), 0, 100);
    const qint64 elapsedMs = FClock.elapsed();
    FShownSeconds = elapsedMs / 1000;
    QString status = QStringLiteral("[%1/%2] %3%")
                         .arg(FProgress.finishedCount())
                         .arg(FProgress.fileCount())
                         .arg(FShownOverall);
    // A guess from the pace so far; none until there is a pace to go by.
    if (FShownOverall > 0 && elapsedMs > 1000) {
        // At 30 percent after 60 seconds this is 60000 * 70 / 30 / 1000, or 140 seconds, shown as
        // "2:20 left".
        const qint64 remaining = elapsedMs * (100 - FShownOverall) / FShownOverall / 1000;
        status += QStringLiteral("  %1 left").arg(clockText(remaining));
    }
    status += QStringLiteral("  ");
    QStringList names;
    for (const int index : FProgress.running())
        names.append(FNames.at(index));
    writeLiveLine(FStream, status, names);
}
