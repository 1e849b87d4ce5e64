#include "TProgressForm.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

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
    if (FCurrentIndex >= 0)
        FProgress.fileProgress(FCurrentIndex, Position, Size);
    const std::optional<std::int64_t> filePercentage =
        FCurrentIndex >= 0 ? FProgress.filePercentage(FCurrentIndex) : std::nullopt;

    if (filePercentage) {
        // A bar with the range 0..0 runs as a marquee.
        if (fileBar->maximum() == 0)
            fileBar->setRange(0, 100);
        SetPosition(fileBar, *filePercentage);
        // The label shows what the bar shows.
        const long double shown = static_cast<long double>(fileBar->value()) / fileBar->maximum() * 100;
        lblCurFilePercentage->setText(QString::number(static_cast<qint64>(std::nearbyint(shown))) + u'%');
    } else {
        if (fileBar->maximum() != 0)
            fileBar->setRange(0, 0);
        lblCurFilePercentage->clear();
    }

    // The current file adds nothing while its length is unknown.
    const std::int32_t overall = FProgress.overallPercentage();
    SetPosition(pbOverall, overall);
    lblOverallPercentage->setText(QString::number(overall) + u'%');
    if (FTaskbarProgress)
        FTaskbarProgress->setProgressValue(overall, 100);
}
