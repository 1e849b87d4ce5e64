/*
 * Moves each file through two sets of threads: work encodes, publishEncoded finishes, and FWaiting
 * carries the files between them under FMutex. A file of a group takes a detour: ended parks it in
 * its HeldGroup until the last member ends, then release adds the album's figures and queues the
 * encoded members. setPreparation and holdTags must come before start, since the threads read what
 * they set without a lock. FChanged announces new files, free room and the end of encoding alike,
 * hence notify_all.
 */
#include "conversion/Batch/BatchRunner.h"

#include "conversion/Conversion/OutputFolder.h"
#include "platform/Paths/FilePath.h"

#include <algorithm>

BatchRunner::BatchRunner(QList<ConversionRequest> requests, int jobs, QObject* parent)
    : QObject(parent), FRequests(std::move(requests)), FJobs(jobs)
{
}

BatchRunner::~BatchRunner()
{
    cancel();
    for (std::thread& worker : FWorkers)
        worker.join();
    for (std::thread& publisher : FPublishers)
        publisher.join();
}

void BatchRunner::holdTags(QList<QList<int>> groups, GroupCompletion complete)
{
    FComplete = std::move(complete);
    // A pair of -1 marks a request of no group; ended and encode test the first number.
    FMemberOf = QList<std::pair<int, int>>(FRequests.size(), {-1, -1});
    FHeld = std::vector<HeldGroup>(static_cast<std::size_t>(groups.size()));
    for (qsizetype g = 0; g < groups.size(); ++g) {
        HeldGroup& held = FHeld[static_cast<std::size_t>(g)];
        held.left = groups[g].size();
        held.results = QList<ConversionResult>(held.left);
        for (qsizetype place = 0; place < held.left; ++place) {
            held.results[place].error.kind = ConversionError::Kind::Cancelled;
            FMemberOf[groups[g][place]] = {static_cast<int>(g), static_cast<int>(place)};
        }
    }
}

void BatchRunner::start()
{
    // Even an empty batch gets one worker, so that finished is still emitted.
    const int workers = std::max(1, std::min(FJobs, static_cast<int>(FRequests.size())));
    // Both counters are set before any thread exists: a publisher that found FEncoding at 0 and an
    // empty queue would stop at once.
    FEncoding = workers;
    FRunning = 2 * workers;
    for (int i = 0; i < workers; ++i)
        FCancelRequests.push_back(std::make_unique<CancelRequest>());
    // As many publishers as workers: a slow disk (a stick, a network share) gets as many flushes
    // at once as when each worker flushed its own file, and an idle publisher costs nothing.
    for (int i = 0; i < workers; ++i)
        FPublishers.emplace_back(&BatchRunner::publishEncoded, this);
    for (int i = 0; i < workers; ++i)
        FWorkers.emplace_back(&BatchRunner::work, this, i);
}

void BatchRunner::cancel()
{
    // Set before the encodings are told to stop, so a worker coming back from one takes no further
    // file.
    FCancelled = true;
    for (const auto& request : FCancelRequests)
        request->request();
}

void BatchRunner::work(int worker)
{
    const CancelRequest& cancelRequest = *FCancelRequests[static_cast<std::size_t>(worker)];
    for (;;) {
        // Each index goes to one worker only. One drawn after a cancel is dropped without any
        // signal.
        const int index = FNext.fetch_add(1);
        if (index >= FRequests.size() || FCancelled)
            break;
        Q_EMIT fileStarted(index);
        ConversionResult result;
        std::unique_ptr<Encoded> encoded = encode(index, cancelRequest, result);
        ended(index, std::move(encoded), result);
    }
    {
        std::unique_lock lock(FMutex);
        // The last worker lets go of the groups that a stop left incomplete, before the
        // publishers may stop.
        if (FEncoding == 1)
            for (std::size_t group = 0; group < FHeld.size(); ++group)
                if (!FHeld[group].released)
                    release(static_cast<int>(group), lock);
        // Lowered only after the leftover groups are queued, because publishers quit once the
        // queue is empty and this is 0.
        --FEncoding;
        FChanged.notify_all();
    }
    stopOne();
}

void BatchRunner::ended(int index, std::unique_ptr<Encoded> encoded, const ConversionResult& result)
{
    const int group = FMemberOf.isEmpty() ? -1 : FMemberOf[index].first;
    std::unique_lock lock(FMutex);
    if (group < 0 && encoded) {
        // With 4 workers, a fifth waiting file blocks its worker until a publisher takes one.
        // Files of a group skip this limit: release queues them all at once.
        FChanged.wait(lock, [this] { return FWaiting.size() < FCancelRequests.size(); });
        FWaiting.push_back(std::move(encoded));
        FChanged.notify_all();
        return;
    }
    // Noted now, because the move into the group below leaves encoded null even for a file that
    // still has to be published.
    const bool reported = !encoded;
    if (group >= 0) {
        HeldGroup& held = FHeld[static_cast<std::size_t>(group)];
        held.results[FMemberOf[index].second] = encoded ? encoded->job->result() : result;
        if (encoded)
            held.encoded.push_back(std::move(encoded));
        if (--held.left == 0)
            release(group, lock);
    }
    // The signal goes out without the lock, as a directly connected receiver runs inside the emit.
    lock.unlock();
    if (reported)
        Q_EMIT fileFinished(index, result);
}

void BatchRunner::release(int group, std::unique_lock<std::mutex>& lock)
{
    HeldGroup& held = FHeld[static_cast<std::size_t>(group)];
    // Keeps the last worker's sweep in work from completing this group a second time.
    held.released = true;
    // Taken out into locals, since the lock is open while FComplete runs and other threads go on
    // queuing and publishing.
    std::vector<std::unique_ptr<Encoded>> encoded = std::move(held.encoded);
    const QList<ConversionResult> results = std::move(held.results);
    lock.unlock();
    const ReplayGainFigures album = FComplete(group, results);
    lock.lock();
    for (std::unique_ptr<Encoded>& file : encoded) {
        file->album = album;
        FWaiting.push_back(std::move(file));
    }
    FChanged.notify_all();
}

void BatchRunner::publishEncoded()
{
    for (;;) {
        std::unique_ptr<Encoded> encoded;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return !FWaiting.empty() || FEncoding == 0; });
            if (FWaiting.empty())
                break;
            encoded = std::move(FWaiting.front());
            FWaiting.pop_front();
            FChanged.notify_all();
        }
        const int index = encoded->index;
        ConversionJob& job = *encoded->job;
        // A group's file gets its tags here. If writing them fails, finish is not called and the
        // job's own result is reported.
        const ConversionResult result =
            encoded->tagged || job.writeTags(encoded->album) ? job.finish() : job.result();
        encoded.reset();
        Q_EMIT fileFinished(index, result);
    }
    stopOne();
}

// The last thread to stop says the batch is over.
void BatchRunner::stopOne()
{
    bool last = false;
    {
        const std::lock_guard lock(FMutex);
        // Decided under the lock, so exactly one thread sees 0; with 4 workers the count starts at
        // 8.
        last = --FRunning == 0;
    }
    if (last)
        Q_EMIT finished();
}

std::unique_ptr<BatchRunner::Encoded> BatchRunner::encode(int index, const CancelRequest& cancel,
                                                          ConversionResult& result)
{
    // On the heap, because the job refers to the request and progress inside it: the pointer can
    // change hands while their addresses stay the same.
    auto encoded = std::make_unique<Encoded>(index, FRequests.at(index));
    const ConversionRequest& request = encoded->request;
    if (FPrepare && !FPrepare(encoded->request, result))
        return nullptr;
    // The folders of a rebuilt tree are made as they are needed.
    const QString folder = ExtractFilePath(request.destination);
    // A destination without a folder part needs none made.
    if (const Result<> created = folder.isEmpty() ? Result<>() : createOutputFolder(Path(folder)); !created) {
        result.error.kind = ConversionError::Kind::CannotCreateFolder;
        result.error.detail = created.reason();
        return nullptr;
    }
    encoded->progress = [this, index](std::int64_t position, std::int64_t length) {
        Q_EMIT fileProgress(index, position, length);
    };
    encoded->job = std::make_unique<ConversionJob>(request, encoded->progress, cancel);
    ConversionJob& job = *encoded->job;
    // A file of no group is tagged here, on its worker.
    const bool held = !FMemberOf.isEmpty() && FMemberOf[index].first >= 0;
    encoded->tagged = !held;
    if (job.encode() && (held || job.writeTags()))
        return encoded;
    result = job.result();
    return nullptr;
}
