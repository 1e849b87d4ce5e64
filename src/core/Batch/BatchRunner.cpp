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
}

void BatchRunner::start()
{
    const int workers = std::max(1, std::min(FJobs, static_cast<int>(FRequests.size())));
    FRunning = workers;
    for (int i = 0; i < workers; ++i)
        FCancelRequests.push_back(std::make_unique<CancelRequest>());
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
        Q_EMIT fileFinished(index, convert(index, cancelRequest));
    }
    // The last worker to stop says the batch is over.
    if (FRunning.fetch_sub(1) == 1)
        Q_EMIT finished();
}

ConversionResult BatchRunner::convert(int index, const CancelRequest& cancel)
{
    const ConversionRequest& request = FRequests.at(index);
    ConversionResult result;
    // The folders of a rebuilt tree are made as they are needed.
    const QString folder = ExtractFilePath(request.destination);
    if (!folder.isEmpty() && !createOutputFolder(folder, result.error.detail)) {
        result.error.kind = ConversionError::Kind::CannotCreateFolder;
        return result;
    }
    return convertFile(
        request,
        [this, index](std::int64_t position, std::int64_t length) {
            Q_EMIT fileProgress(index, position, length);
        },
        cancel);
}
