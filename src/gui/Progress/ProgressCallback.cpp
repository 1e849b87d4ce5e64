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
void setPosition(QProgressBar* bar, std::int64_t position)
{
    const int value = static_cast<int>(std::clamp<std::int64_t>(position, bar->minimum(), bar->maximum()));
    if (value == bar->value())
        return;
    bar->setValue(value);
    bar->update();
}

} // namespace

void TProgressForm::ProgressCallback(std::int64_t position, std::int64_t size)
{
    QProgressBar* fileBar = pbCurFile;
    if (FCurrentIndex >= 0)
        FProgress.fileProgress(FCurrentIndex, position, size);
    const std::optional<std::int64_t> filePercentage =
        FCurrentIndex >= 0 ? FProgress.filePercentage(FCurrentIndex) : std::nullopt;

    if (filePercentage) {
        // A bar with the range 0..0 runs as a marquee.
        if (fileBar->maximum() == 0)
            fileBar->setRange(0, 100);
        setPosition(fileBar, *filePercentage);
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
    setPosition(pbOverall, overall);
    lblOverallPercentage->setText(QString::number(overall) + u'%');
    if (FTaskbarProgress)
        FTaskbarProgress->setProgressValue(overall, 100);
}
