/*
 * Weighs a batch's progress in source bytes instead of files: a finished file counts with its
 * whole size, a running one with the decoded fraction of its size. fileStarted puts an index on
 * FStartOrder, and fileFinished or fileStopped takes it off again; doneBytes walks only that list,
 * so a file counts either as running or as finished. Nothing here locks, so calls must not overlap
 * between threads.
 */
#include "conversion/Batch/BatchProgress.h"

#include <cmath>

namespace {

// Nearest integer, a half going to the even neighbour (the default floating-point rounding mode).
std::int64_t roundHalfEven(long double value)
{
    return static_cast<std::int64_t>(std::nearbyint(value));
}

} // namespace

BatchProgress::BatchProgress(QList<std::int64_t> sizes)
{
    FSizes.reserve(sizes.size());
    for (const std::int64_t size : sizes) {
        FSizes.append({size, 0, 0, false});
        FTotal += size;
    }
}

void BatchProgress::setSize(int index, std::int64_t size)
{
    FSizes[index].size = size;
}

void BatchProgress::fileStarted(int index)
{
    File& file = FSizes[index];
    file.running = true;
    file.position = 0;
    file.length = 0;
    FStartOrder.append(index);
}

void BatchProgress::fileProgress(int index, std::int64_t position, std::int64_t length)
{
    File& file = FSizes[index];
    file.position = position;
    file.length = length;
}

void BatchProgress::fileFinished(int index)
{
    File& file = FSizes[index];
    // Without this check a second call for the same file would add its size to FFinishedBytes
    // twice.
    if (!file.running)
        return;
    file.running = false;
    FStartOrder.removeOne(index);
    FFinishedBytes += file.size;
    ++FFinished;
}

void BatchProgress::fileStopped(int index)
{
    File& file = FSizes[index];
    file.running = false;
    FStartOrder.removeOne(index);
}

std::int64_t BatchProgress::share(const File& file) const
{
    if (file.length == 0)
        return 0;
    // The quotient first, as the window has always formed it.
    const long double fraction =
        static_cast<long double>(file.position) / static_cast<long double>(file.length);
    // With position 50 of length 200 and size 1000, the share is 250.
    return roundHalfEven(fraction * static_cast<long double>(file.size));
}

std::int64_t BatchProgress::doneBytes() const
{
    std::int64_t done = FFinishedBytes;
    for (const int index : FStartOrder)
        done += share(FSizes.at(index));
    return done;
}

QList<int> BatchProgress::running() const
{
    return FStartOrder;
}

std::optional<std::int64_t> BatchProgress::filePercentage(int index) const
{
    const File& file = FSizes.at(index);
    if (file.length == 0)
        return std::nullopt;
    const long double fraction =
        static_cast<long double>(file.position) / static_cast<long double>(file.length);
    return roundHalfEven(fraction * 100);
}

std::int32_t BatchProgress::overallPercentage() const
{
    // With nothing measured at the start there is nothing to show progress against.
    if (FTotal == 0)
        return 0;
    // Scaled by 100 before the division, so the fraction survives until rounding: 1 byte done of 8
    // is 12.5, which gives 12.
    return static_cast<std::int32_t>(roundHalfEven(static_cast<long double>(100 * doneBytes()) / FTotal));
}
