#pragma once

#include "BatchPlan.h"
#include "ConversionJob.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Runs one batch of fully formed conversion requests on worker threads, so that whoever shows it
// stays responsive. The folder of each destination is made as the file's turn comes. Signals come
// from the worker threads; receivers in another thread get them queued, in order per file. Every
// file gets fileStarted and fileFinished, unless the batch was cancelled before it started;
// finished comes last, once every worker has stopped.
class BatchRunner : public QObject
{
    Q_OBJECT

public:
    // Jobs: conversions at once; files start in the requests' order.
    BatchRunner(QList<ConversionRequest> requests, int jobs, QObject* parent = nullptr);
    // Cancels what still runs and waits for it.
    ~BatchRunner() override;

    const QList<ConversionRequest>& requests() const { return FRequests; }

    // Starts the workers; called once.
    void start();
    // Stops every running conversion soon and starts no other; from any thread.
    void cancel();
    bool cancelRequested() const { return FCancelled.load(); }

Q_SIGNALS:
    void fileStarted(int index);
    // Decoded position and length in bytes of the file's audio; length 0 when unknown.
    void fileProgress(int index, qint64 position, qint64 length);
    void fileFinished(int index, const ConversionResult& result);
    void finished();

private:
    void work(int worker);
    ConversionResult convert(int index, const CancelRequest& cancel);

    QList<ConversionRequest> FRequests;
    int FJobs;
    std::atomic<int> FNext{0};
    std::atomic<int> FRunning{0};
    std::atomic<bool> FCancelled{false};
    std::vector<std::unique_ptr<CancelRequest>> FCancelRequests; // one per worker
    std::vector<std::thread> FWorkers;
};
