#pragma once

#include "BatchPlan.h"
#include "ConversionJob.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Runs one batch of fully formed conversion requests on worker threads, so that whoever shows it
// stays responsive. The folder of each destination is made as the file's turn comes. A worker
// encodes a file and writes its tags; the file is then flushed, checked and published on one of
// as many publishing threads, while the worker already encodes the next one. Signals come from
// those threads; receivers in another thread get them queued, in order per file. Every file gets
// fileStarted and fileFinished, unless the batch was cancelled before it started; fileFinished
// says converted only once the file is flushed and published. finished comes last, once every
// thread has stopped.
class BatchRunner : public QObject
{
    Q_OBJECT

public:
    // Jobs: conversions encoding at once; files start in the requests' order.
    BatchRunner(QList<ConversionRequest> requests, int jobs, QObject* parent = nullptr);
    // Cancels what still encodes, publishes what was encoded whole, and waits for both.
    ~BatchRunner() override;

    const QList<ConversionRequest>& requests() const { return FRequests; }

    // Run on the worker before each file's conversion, on a copy of its request, to complete it
    // with what takes reading the source (so that those reads run in parallel too). False when
    // the file needs no conversion: fileFinished then carries the result as it left it.
    using Preparation = std::function<bool(ConversionRequest& request, ConversionResult& result)>;
    // Before start().
    void setPreparation(Preparation prepare) { FPrepare = std::move(prepare); }

    // Starts the workers; called once.
    void start();
    // Stops every running encoding soon and starts no other; from any thread. Files already
    // encoded whole are still published.
    void cancel();
    bool cancelRequested() const { return FCancelled.load(); }

Q_SIGNALS:
    void fileStarted(int index);
    // Decoded position and length in bytes of the file's audio; length 0 when unknown.
    void fileProgress(int index, qint64 position, qint64 length);
    void fileFinished(int index, const ConversionResult& result);
    void finished();

private:
    // A file encoded whole, waiting for its publishing.
    struct Encoded
    {
        Encoded(int fileIndex, ConversionRequest fileRequest)
            : index(fileIndex), request(std::move(fileRequest))
        {
        }
        int index;
        ConversionRequest request;
        ConversionProgress progress;
        std::unique_ptr<ConversionJob> job; // refers to request and progress
    };

    void work(int worker);
    void publishEncoded();
    // The file converted up to its publishing, or null when it ended already (result says how).
    std::unique_ptr<Encoded> encode(int index, const CancelRequest& cancel, ConversionResult& result);
    void stopOne();

    QList<ConversionRequest> FRequests;
    Preparation FPrepare;
    int FJobs;
    std::atomic<int> FNext{0};
    std::atomic<bool> FCancelled{false};
    std::vector<std::unique_ptr<CancelRequest>> FCancelRequests; // one per worker
    std::vector<std::thread> FWorkers;
    std::vector<std::thread> FPublishers;

    // Files encoded and waiting, at most one per worker: a worker that finds no room waits, so
    // that no more files are open at once than workers and publishers together.
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<Encoded>> FWaiting;
    int FEncoding = 0; // workers still running
    int FRunning = 0;  // threads, workers and publishers, still running
};
