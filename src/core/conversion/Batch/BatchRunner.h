#pragma once

#include "conversion/Batch/BatchPlan.h"
#include "conversion/Conversion/ConversionJob.h"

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
// encodes a file and writes its tags (a file of a group, once its group is complete: holdTags);
// the file is then flushed, checked and published on one of as many publishing threads, while the
// worker already encodes the next one. Signals come from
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

    // Files whose tags wait for the other files of their group: an album, whose figures are
    // known only once its last file is measured, so that each MP3 is published once, with them.
    // Called once per group, on the thread that ends its last file (or, when the batch stops
    // early, the last worker to stop), with the results of its files in its order: an encoded
    // file's result holds its measurement; a file that never started is Cancelled. Returns the
    // album's figures (gain and peak) for the tags of its encoded files.
    using GroupCompletion =
        std::function<ReplayGainFigures(int group, const QList<ConversionResult>& results)>;
    // Before start(). groups[g]: the requests (indexes) of group g; a request is in one at most.
    void holdTags(QList<QList<int>> groups, GroupCompletion complete);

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
        bool tagged = false;                // else its tags are written before it is published
        ReplayGainFigures album;            // for those tags
    };

    // A group's files as they end.
    struct HeldGroup
    {
        QList<ConversionResult> results; // per member; Cancelled until it ends
        std::vector<std::unique_ptr<Encoded>> encoded;
        qsizetype left = 0; // members not ended yet
        bool released = false;
    };

    void work(int worker);
    void publishEncoded();
    // The file converted up to its publishing, or null when it ended already (result says how).
    std::unique_ptr<Encoded> encode(int index, const CancelRequest& cancel, ConversionResult& result);
    // A file that ended: queued for publishing (or reported, when nothing is to be published),
    // or held with its group.
    void ended(int index, std::unique_ptr<Encoded> encoded, const ConversionResult& result);
    // The group's files get their album's figures and are queued for publishing; lock is let go
    // meanwhile.
    void release(int group, std::unique_lock<std::mutex>& lock);
    void stopOne();

    QList<ConversionRequest> FRequests;
    Preparation FPrepare;
    int FJobs;
    std::atomic<int> FNext{0};
    std::atomic<bool> FCancelled{false};
    std::vector<std::unique_ptr<CancelRequest>> FCancelRequests; // one per worker
    std::vector<std::thread> FWorkers;
    std::vector<std::thread> FPublishers;
    GroupCompletion FComplete;
    QList<std::pair<int, int>> FMemberOf; // per request: its group (or -1) and place in it
    std::vector<HeldGroup> FHeld;         // per group (guarded by FMutex)

    // Files encoded and waiting, at most one per worker: a worker that finds no room waits, so
    // that no more files are open at once than workers and publishers together.
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<Encoded>> FWaiting;
    int FEncoding = 0; // workers still running
    int FRunning = 0;  // threads, workers and publishers, still running
};
