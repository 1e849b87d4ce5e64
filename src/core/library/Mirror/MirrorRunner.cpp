/*
 * Applies a mirror plan and reports on it by signals. start() prepares the destination, applies
 * the items that need no encoder in the plan's order, then hands the encodings to a BatchRunner;
 * end() follows from the event loop, where the albums are tagged, the state is stored and finished
 * is emitted. Outcomes pass through finish(), which keeps the tally and collects in FSettled the
 * items from which the stored state is built. A dry run takes the same path through start() and
 * end(), but reports its items without applying them and writes nothing.
 */
#include "library/Mirror/MirrorRunner.h"

#include "conversion/Batch/BatchRunner.h"
#include "library/Mirror/MirrorLoudness.h"
#include "library/Mirror/MirrorState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Adds by (1, or -1 to take a count back) to the action's figure.
void count(MirrorTally& tally, MirrorAction action, int by = 1)
{
    switch (action) {
    case MirrorAction::Convert:
    case MirrorAction::Reconvert:
        tally.converted += by;
        break;
    case MirrorAction::Retag:
        tally.retagged += by;
        break;
    case MirrorAction::Move:
        tally.moved += by;
        break;
    case MirrorAction::Remove:
        tally.removed += by;
        break;
    case MirrorAction::CopyArt:
        tally.picturesCopied += by;
        break;
    case MirrorAction::RemoveArt:
        tally.picturesRemoved += by;
        break;
    case MirrorAction::CopyAudio:
        tally.audioCopied += by;
        break;
    case MirrorAction::RemoveAudio:
        tally.audioRemoved += by;
        break;
    case MirrorAction::Unchanged:
    case MirrorAction::AudioUnchanged:
        tally.unchanged += by;
        break;
    case MirrorAction::Fail:
        tally.failed += by;
        break;
    }
}

} // namespace

MirrorRunner::MirrorRunner(MirrorSettings settings, MirrorPlan plan, int jobs, bool dryRun, QObject* parent)
    : QObject(parent), FSettings(std::move(settings)), FPlan(std::move(plan)), FJobs(jobs), FDryRun(dryRun)
{
    // Filled from FPlan, as plan has been moved from by now. The list does not change afterwards:
    // the index in the file signals is a position in it, and encodings() is complete before
    // start().
    for (const MirrorItem& item : FPlan.items)
        if (isEncoding(item.action))
            FEncodings.append(item);
}

// Defined here, where BatchRunner and MirrorAlbums are complete types, which unique_ptr needs to
// delete them. Members are destroyed in reverse order, so the batch goes before FAlbums, which its
// tag callback uses.
MirrorRunner::~MirrorRunner() = default;

void MirrorRunner::finish(const MirrorItem& item, bool done, const QString& reason,
                          const QStringList& warnings)
{
    // A Fail item can come with done set, as in a dry run, where nothing is applied. It still
    // counts as a failure, and the signal below then carries the item's own reason.
    if (done && item.action != MirrorAction::Fail) {
        count(FTally, item.action);
        FCounted.insert(item.target);
    } else
        ++FTally.failed;
    const bool settles = item.action == MirrorAction::Unchanged || item.action == MirrorAction::Retag ||
                         item.action == MirrorAction::Move || isEncoding(item.action);
    // An item without a source identity gets no entry in the state, as there is nothing to compare
    // the source with next time.
    if (done && settles && !item.sourceIdentity.isEmpty())
        FSettled.append(item);
    Q_EMIT itemFinished(item, done && item.action != MirrorAction::Fail, done ? item.reason : reason,
                        warnings);
}

void MirrorRunner::start()
{
    if (!FDryRun)
        prepareMirror(FPlan, FSettings);
    // A request to end (a signal) is heard between items, looked for every few milliseconds: a
    // run over thousands of unchanged files spends no time on it.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (const MirrorItem& item : FPlan.items) {
        if (sinceEvents.elapsed() >= 20) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        // Read right after processEvents(), which may just have run cancel().
        if (FCancelled)
            break;
        // Encodings wait for the batch below; in a dry run they are reported here with the rest.
        if (isEncoding(item.action) && !FDryRun)
            continue;
        QStringList warnings;
        const Result<> done = FDryRun || isEncoding(item.action)
                                  ? Result<>()
                                  : applyMirrorItem(item, FSettings, FPlan.copyId, warnings);
        finish(item, bool(done), done.reason(), warnings);
    }
    // FAlbums stays null without ReplayGain, in a dry run or after a cancel; the tests of it
    // further down rely on that.
    if (!FCancelled && !FDryRun && FSettings.loudness.replayGain)
        FAlbums =
            std::make_unique<MirrorAlbums>(FPlan.items, FSettings, FPlan.copyId, FPlan.unfinishedAlbums);
    if (FCancelled || FDryRun || FEncodings.isEmpty()) {
        // Left to the event loop, so that finished cannot arrive before start() has returned.
        QTimer::singleShot(0, this, &MirrorRunner::end);
        return;
    }
    // An MP3 to encode again is replaced only while it is still the copy's.
    QList<ConversionRequest> requests;
    QList<MirrorItem> encoded;
    for (qsizetype i = 0; i < FEncodings.size(); ++i) {
        const MirrorItem& item = FEncodings.at(i);
        // With from set, the MP3 checked is the one at from, otherwise the one at target. A
        // Convert has no MP3 to check and passes.
        const Result<> ours =
            item.action == MirrorAction::Reconvert
                ? isStillOurs(item.from.isEmpty() ? item.target : item.from, FSettings, FPlan.copyId)
                : Result<>();
        if (!ours) {
            finish(item, false, ours.reason(), {});
            // This encoding ends without a fileStarted, so a listener must not count on having
            // seen one.
            Q_EMIT fileFinished(static_cast<int>(i), false);
            continue;
        }
        // The batch numbers its requests from 0 without the encodings refused above. If the second
        // of three is refused, FBatchIndexes is {0, 2}, and request 1 of the batch is reported as
        // index 2. This list, encoded and requests must grow together.
        FBatchIndexes.append(static_cast<int>(i));
        encoded.append(item);
        requests.append(mirrorConversion(
            item, FSettings, FAlbums ? FAlbums->sourceFigures(item.source) : ReplayGainFigures{}));
    }
    // With every encoding refused there is no batch to signal the end, so end() is called for
    // directly.
    if (requests.isEmpty()) {
        QTimer::singleShot(0, this, &MirrorRunner::end);
        return;
    }
    FBatch = std::make_unique<BatchRunner>(requests, FJobs);
    // holdEncodings gets encoded, not FEncodings, so that its positions match those of the
    // requests. The hold is set before the batch starts.
    if (FAlbums)
        FBatch->holdTags(FAlbums->holdEncodings(encoded),
                         [this](int group, const QList<ConversionResult>& results) {
                             return FAlbums->completeGroup(group, results);
                         });
    connect(FBatch.get(), &BatchRunner::fileStarted, this,
            [this](int request) { Q_EMIT fileStarted(FBatchIndexes.at(request)); });
    connect(FBatch.get(), &BatchRunner::fileProgress, this,
            [this](int request, qint64 position, qint64 length) {
                Q_EMIT fileProgress(FBatchIndexes.at(request), position, length);
            });
    connect(FBatch.get(), &BatchRunner::fileFinished, this,
            [this](int request, const ConversionResult& result) {
                const int index = FBatchIndexes.at(request);
                const MirrorItem& item = FEncodings.at(index);
                // A cancelled encoding is neither done nor failed: it bypasses finish(), so the
                // tally and the state do not hold it.
                if (result.error.kind == ConversionError::Kind::Cancelled) {
                    Q_EMIT fileCancelled(index);
                    return;
                }
                QString reason;
                if (result.skipped)
                    reason = QCoreApplication::translate(
                                 "Mirror", "a file appeared at %1 meanwhile; it is left as it is")
                                 .arg(item.target);
                else if (!result.converted())
                    reason = result.error.describe() +
                             (item.action == MirrorAction::Reconvert
                                  ? u' ' + QCoreApplication::translate("Mirror", "Its MP3 is kept.")
                                  : QString());
                finish(item, result.converted(), reason, result.warnings);
                Q_EMIT fileFinished(index, result.converted());
            });
    // Queued, so that end() runs from the event loop and not from within the batch's own emitting
    // code.
    connect(FBatch.get(), &BatchRunner::finished, this, &MirrorRunner::end, Qt::QueuedConnection);
    FBatch->start();
}

void MirrorRunner::cancel()
{
    // Until there is a batch, the flag alone stops the loop in start(). end() still runs and reads
    // it, to leave the albums untagged and their note whole.
    FCancelled = true;
    if (FBatch)
        FBatch->cancel();
}

void MirrorRunner::tagLoudness()
{
    QStringList warnings;
    // tag() also receives FUnfinishedAlbums, which end() then passes to finishMirror as the albums
    // to keep in the note.
    const QList<LoudnessRetag> retags = FAlbums->tag(FUnfinishedAlbums, warnings);
    FWarnings += warnings;
    for (const LoudnessRetag& retag : retags) {
        // An encoded or re-tagged MP3 that now has its album's figures was already reported.
        if (retag.done && retag.item.action != MirrorAction::Unchanged)
            continue;
        // Counted once, as it ends: an item that had already failed stays one failure.
        if (!FCounted.contains(retag.item.target))
            continue;
        // Takes back the first count before finish() adds the new one, so each item has one place
        // in the tally. An unchanged MP3 that is tagged moves from unchanged to retagged; a
        // converted one whose tags fail moves from converted to failed.
        count(FTally, retag.item.action, -1);
        // finish() puts the target back if the tags were written. After a failure it stays out, so
        // a further entry for it is not taken back twice.
        FCounted.remove(retag.item.target);
        MirrorItem item = retag.item;
        if (item.action == MirrorAction::Unchanged) {
            item.action = MirrorAction::Retag;
            item.targetIdentity.clear(); // a new file now
        }
        finish(item, retag.done,
               QCoreApplication::translate("Mirror", "The ReplayGain tags could not be written: %1")
                   .arg(retag.reason),
               {});
    }
}

void MirrorRunner::end()
{
    // Comes before the state is built, since tagging replaces files and so changes the identities
    // to record.
    if (FAlbums && !FCancelled)
        tagLoudness();
    // The state is written before finishMirror touches the notes: a kill in between leaves them
    // for the next run.
    if (!FDryRun) {
        MirrorState state;
        // Built afresh rather than from FPlan.state, so what this run did not settle has no entry.
        // An MP3 re-tagged by tagLoudness can be listed twice; its later entry replaces the
        // earlier.
        for (const MirrorItem& item : FSettled) {
            FileIdentity identity;
            // An identity the scan found is kept; an empty one is read from the file as it is now.
            // If that fails, the item is left out of the state.
            if (item.targetIdentity.isEmpty() && !fileIdentity(item.target, false, identity))
                continue;
            state.mp3s.insert(item.target,
                              {item.targetIdentity.isEmpty() ? identityKey(identity) : item.targetIdentity,
                               markOf(item.marks)});
            state.sources.insert(item.source, {item.sourceIdentity, item.facts});
        }
        if (const Result<> kept = state == FPlan.state
                                      ? Result<>()
                                      : writeMirrorState(FSettings.destination, FPlan.copyId, state);
            !kept)
            FWarnings.append(QCoreApplication::translate("Mirror",
                                                         "The copy's state could not be kept (%1); the "
                                                         "next run reads every file again.")
                                 .arg(kept.reason()));
        // Stopped before its albums were tagged, the run leaves them all to the next.
        finishMirror(FPlan, FSettings, FCancelled ? nullptr : &FUnfinishedAlbums);
    }
    Q_EMIT finished();
}
