#include "TProgressForm.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, a half going to the even neighbour (the default floating-point rounding mode).
std::int64_t RoundHalfEven(long double Value)
{
    return static_cast<std::int64_t>(std::nearbyint(Value));
}

// Percentage of Done in Total. With nothing measured at the start of the run there is nothing to
// show progress against, so the overall bar stays at 0 rather than jumping to full.
std::int32_t OverallPercentage(std::int64_t Done, std::int64_t Total)
{
    if (Total == 0)
        return 0;
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(100 * Done) / Total));
}

// A position outside the bar's range is shown at the nearer end. A progress bar repaints itself
// only for a step it deems big enough to see (about three points on these bars) and leaves smaller
// ones unpainted until a later step, while the percentage beside it shows every step: the label
// ran ahead of its bar. Every change is painted, in the event processing that follows.
void SetPosition(QProgressBar* Bar, std::int64_t Position)
{
    const int value = static_cast<int>(std::clamp<std::int64_t>(Position, Bar->minimum(), Bar->maximum()));
    if (value == Bar->value())
        return;
    Bar->setValue(value);
    Bar->update();
}

} // namespace

void TProgressForm::ProgressCallback(std::int64_t Position, std::int64_t Size)
{
    QProgressBar* fileBar = pbCurFile;

    std::int32_t overall = 0;
    if (Size != 0) {
        // A bar with the range 0..0 runs as a marquee.
        if (fileBar->maximum() == 0)
            fileBar->setRange(0, 100);
        const long double fraction = static_cast<long double>(Position) / static_cast<long double>(Size);
        SetPosition(fileBar, RoundHalfEven(fraction * 100));
        const std::int64_t fileShare = RoundHalfEven(fraction * static_cast<long double>(FCurFileSize));
        overall = OverallPercentage(FProcessedFilesSize + fileShare, FTotalFileSize);
        // The label shows what the bar shows.
        const long double shown = static_cast<long double>(fileBar->value()) / fileBar->maximum() * 100;
        lblCurFilePercentage->setText(QString::number(RoundHalfEven(shown)) + u'%');
    } else {
        if (fileBar->maximum() != 0)
            fileBar->setRange(0, 0);
        overall = OverallPercentage(FProcessedFilesSize, FTotalFileSize);
        lblCurFilePercentage->clear();
    }

    SetPosition(pbOverall, overall);
    lblOverallPercentage->setText(QString::number(overall) + u'%');
    if (FTaskbarProgress)
        FTaskbarProgress->setProgressValue(overall, 100);
}
