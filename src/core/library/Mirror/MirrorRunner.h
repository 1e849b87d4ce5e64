#pragma once

#include "library/Mirror/Mirror.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class BatchRunner;
class MirrorAlbums;

// What a run did, by kind.
struct MirrorTally
{
    int converted = 0; // new or again
    int retagged = 0;
    int moved = 0;
    int removed = 0;
    int unchanged = 0;
    int failed = 0;
    int picturesCopied = 0;
    int picturesRemoved = 0;
    int audioCopied = 0; // lossy files copied as they are, again or new
    int audioRemoved = 0;
};

// Runs a plan (planMirror): first every item that needs no encoder, one after another on the
// calling thread, then the encodings on worker threads as a batch runs them, keeping the tally.
// Every item but the cancelled encodings gets itemFinished (in a dry run at once, done); the
// encodings also give fileStarted, fileProgress and fileFinished by their index in encodings(). finished
// comes last, also after cancel(). Signals arrive on the thread that made the runner.
class MirrorRunner : public QObject
{
    Q_OBJECT

public:
    MirrorRunner(MirrorSettings settings, MirrorPlan plan, int jobs, bool dryRun, QObject* parent = nullptr);
    ~MirrorRunner() override;

    // The Convert and Reconvert items, in the order they run.
    const QList<MirrorItem>& encodings() const { return FEncodings; }
    const MirrorTally& tally() const { return FTally; }
    // Once finished: what the run left as it is without failing an item (albums whose ReplayGain
    // tags were left as they are, "folder: why"; a state that could not be kept).
    const QStringList& warnings() const { return FWarnings; }

    // Called once; needs a running event loop to come to its end.
    void start();
    // Starts no further item and stops the running encodings soon.
    void cancel();

Q_SIGNALS:
    // done: the item was applied (or, in a dry run, would be); else reason says why not. warnings:
    // what was left out without failing it.
    void itemFinished(const MirrorItem& item, bool done, const QString& reason, const QStringList& warnings);
    void fileStarted(int index);
    void fileProgress(int index, qint64 position, qint64 length);
    // After the encoding's itemFinished.
    void fileFinished(int index, bool converted);
    void fileCancelled(int index);
    void finished();

private:
    void finish(const MirrorItem& item, bool done, const QString& reason, const QStringList& warnings);
    // With ReplayGain: the albums that changed get their figures (MirrorLoudness.h), reported as
    // re-tags of the MP3s that were unchanged until then.
    void tagLoudness();
    void end();

    MirrorSettings FSettings;
    MirrorPlan FPlan;
    int FJobs;
    bool FDryRun;
    bool FCancelled = false;
    QList<MirrorItem> FEncodings;
    QList<int> FBatchIndexes;   // per request of the batch, its index in FEncodings
    QList<MirrorItem> FSettled; // what stands as it should: the state the next run starts from
    MirrorTally FTally;
    QStringList FWarnings;
    QSet<QString> FUnfinishedAlbums;       // the DEST folders of albums whose figures are not in step
    QSet<QString> FCounted;                // the targets of the items counted as done
    std::unique_ptr<MirrorAlbums> FAlbums; // with ReplayGain; outlives the batch, which uses it
    std::unique_ptr<BatchRunner> FBatch;
};
