#pragma once

#include "ConversionJob.h"
#include "SourceGathering.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Where the MP3 files of a batch go: next to each source, or into one other folder (below which a
// source's relative folder is rebuilt).
struct OutputChoice
{
    bool sameFolder = true;
    QString folder;
};

struct BatchSettings
{
    OutputChoice output;
    ExistingOutput existing = ExistingOutput::Number;
    TBitrateMode mode = bmVBR;
    std::int32_t value = 5;
    bool highQuality = false;
    Mp3TagOptions tagging{};
    int jobs = 1; // conversions at once; files start in list order
};

// The wanted name of Source's MP3 file: Source with the extension ".mp3" in its own folder, or
// its name with that extension in the other folder (below its relative folder there).
QString WantedDestination(const GatheredSource& Source, const OutputChoice& Output);

// Runs one batch of conversions on worker threads, so that whoever shows it stays responsive.
// Signals come from the worker threads; receivers in another thread get them queued, in order per
// file. Every file gets fileStarted and fileFinished, unless the batch was cancelled before it
// started; finished comes last, once every worker has stopped.
class BatchRunner : public QObject
{
    Q_OBJECT

public:
    BatchRunner(QList<GatheredSource> Sources, BatchSettings Settings, QObject* Parent = nullptr);
    // Runs fully formed requests, jobs at once; their folders exist.
    BatchRunner(QList<ConversionRequest> requests, int jobs, QObject* parent = nullptr);
    // Cancels what still runs and waits for it.
    ~BatchRunner() override;

    const QList<GatheredSource>& sources() const { return FSources; }
    const BatchSettings& settings() const { return FSettings; }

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
    void work(int Worker);
    ConversionResult convert(int Index, const CancelRequest& Cancel);

    int count() const
    {
        return FRequests.isEmpty() ? static_cast<int>(FSources.size()) : static_cast<int>(FRequests.size());
    }

    QList<GatheredSource> FSources;
    QList<ConversionRequest> FRequests;
    BatchSettings FSettings;
    std::atomic<int> FNext{0};
    std::atomic<int> FRunning{0};
    std::atomic<bool> FCancelled{false};
    std::vector<std::unique_ptr<CancelRequest>> FCancelRequests; // one per worker
    std::vector<std::thread> FWorkers;
};
