/*
 * Moves each file from a worker, which encodes it, through a bounded queue to a publisher, which
 * finishes it. Workers draw file indexes from one atomic counter. FMutex guards the queue and both
 * thread counts, and FChanged announces changes to the queue and to FEncoding. Publishers stop
 * when no worker is left and the queue is empty, and the last thread of either kind emits
 * finished.
 */
#include "BatchRunner.h"

#include "FilePath.h"
#include "OutputFolder.h"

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

void BatchRunner::start()
{
    const int workers = std::max(1, std::min(FJobs, static_cast<int>(FRequests.size())));
    // Both counts are set before a thread exists: a publisher that saw FEncoding at 0 with an
    // empty queue would quit at once. Eight jobs for three requests give 3 workers and 6 threads;
    // an empty batch still gets one worker, so finished is emitted.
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
    FCancelled = true;
    for (const auto& request : FCancelRequests)
        request->request();
}

void BatchRunner::work(int worker)
{
    const CancelRequest& cancelRequest = *FCancelRequests[static_cast<std::size_t>(worker)];
    for (;;) {
        const int index = FNext.fetch_add(1);
        if (index >= FRequests.size() || FCancelled)
            break;
        Q_EMIT fileStarted(index);
        ConversionResult result;
        std::unique_ptr<Encoded> encoded = encode(index, cancelRequest, result);
        if (!encoded) {
            Q_EMIT fileFinished(index, result);
            continue;
        }
        std::unique_lock lock(FMutex);
        // The worker keeps its encoded file while the queue is full and takes no new index until a
        // publisher makes room.
        FChanged.wait(lock, [this] { return FWaiting.size() < FCancelRequests.size(); });
        FWaiting.push_back(std::move(encoded));
        FChanged.notify_all();
    }
    {
        const std::lock_guard lock(FMutex);
        --FEncoding;
        // Wakes publishers waiting on an empty queue, which could otherwise sleep forever after
        // the last worker.
        FChanged.notify_all();
    }
    stopOne();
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
        const ConversionResult result = encoded->job->finish();
        // Destroys the job before receivers hear of the file; as the last member it goes before
        // the request and progress it refers to.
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
        last = --FRunning == 0;
    }
    if (last)
        Q_EMIT finished();
}

std::unique_ptr<BatchRunner::Encoded> BatchRunner::encode(int index, const CancelRequest& cancel,
                                                          ConversionResult& result)
{
    // The job refers to this heap copy, which keeps its address while the pointer passes through
    // the queue. Changes made by the preparation land here and leave FRequests as it was.
    auto encoded = std::make_unique<Encoded>(index, FRequests.at(index));
    const ConversionRequest& request = encoded->request;
    if (FPrepare && !FPrepare(encoded->request, result))
        return nullptr;
    // The folders of a rebuilt tree are made as they are needed.
    const QString folder = ExtractFilePath(request.destination);
    if (!folder.isEmpty() && !createOutputFolder(folder, result.error.detail)) {
        result.error.kind = ConversionError::Kind::CannotCreateFolder;
        return nullptr;
    }
    encoded->progress = [this, index](std::int64_t position, std::int64_t length) {
        Q_EMIT fileProgress(index, position, length);
    };
    encoded->job = std::make_unique<ConversionJob>(request, encoded->progress, cancel);
    if (encoded->job->encode())
        return encoded;
    // Copied out now, because the job is destroyed on return.
    result = encoded->job->result();
    return nullptr;
}
