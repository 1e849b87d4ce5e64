#include "library/Mirror/MirrorDecision.h"

#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// An MP3 that is kept, re-tagged or moved keeps the record of the gain its samples were scaled by.
void keepAppliedGain(MirrorItem& item, const Mp3Mark& mark)
{
    item.recordedGain = mark.appliedGain.toDouble();
    if (!mark.appliedGain.isEmpty())
        item.marks.append({MarkAppliedGain, mark.appliedGain});
}

// One decision: the facts, and what has been decided of them so far.
class Decider
{
public:
    explicit Decider(const MirrorFacts& facts) : FFacts(facts), FMp3s(facts.mp3s)
    {
        for (const SourceFact& source : facts.sources)
            FPresent.insert(source.relative);
    }

    MirrorDecision decide()
    {
        failUnreadableFolders();
        sortOutMissingSources();
        for (const SourceFact& source : FFacts.sources)
            decide(source);
        moveKnownAudio();
        removeUnclaimed();
        return FDecision;
    }

private:
    struct Claim
    {
        bool claimed = false; // a source keeps, replaces or moves it
        bool gone = false;    // its source is gone
    };

    void fail(MirrorItem& item, const QString& reason)
    {
        FFailedSources.insert(item.source);
        item.action = MirrorAction::Fail;
        item.reason = reason;
        FDecision.changes.append(item);
    }

    // The tag digest its MP3 records: of the source's tags and pictures, the folder picture that
    // stands for its front cover, and the tag form.
    QString tagDigestOf(const SourceFact& source) const
    {
        return source.facts.tagDigest + source.folderCover + FFacts.tagForm;
    }

    QList<std::pair<QString, QString>> marksOf(const SourceFact& source, const QString& audioMd5,
                                               const QString& stat) const
    {
        SourceFacts recorded = source.facts;
        recorded.tagDigest = tagDigestOf(source);
        recorded.stat = stat;
        return marksFor(FFacts.copyId, pathBelow(source.mp3, FFacts.destination), source.relative, recorded,
                        audioMd5, FFacts.settingsKey);
    }

    void failUnreadableFolders()
    {
        for (const UnreadableFolder& folder : FFacts.unreadable) {
            MirrorItem item;
            item.action = MirrorAction::Fail;
            item.source = folder.path;
            item.reason =
                tr("The folder cannot be read (%1); the MP3s below it are kept.").arg(folder.reason);
            FDecision.changes.append(item);
        }
    }

    // The copy's MP3s whose source the scan did not find, or left out: gone (they may move or go),
    // or kept, with the reason, when the scan proves nothing.
    void sortOutMissingSources()
    {
        QSet<QString> emptyMounts;
        for (auto it = FMp3s.cbegin(); it != FMp3s.cend(); ++it) {
            if (!it->ours || FPresent.contains(it->mark.source))
                continue;
            Claim& claim = FClaims[it.key()];
            switch (it->source) {
            case Mp3Fact::Source::Found:
                break;
            case Mp3Fact::Source::BelowUnreadable:
                claim.claimed = true; // its folder's failure names it
                continue;
            case Mp3Fact::Source::NotProvablyGone: {
                claim.claimed = true;
                MirrorItem item;
                item.action = MirrorAction::Fail;
                item.source = it->sourcePath;
                item.target = it.key();
                item.reason = tr("The file was not found by the scan; its MP3 %1 is kept.").arg(it.key());
                FDecision.changes.append(item);
                continue;
            }
            case Mp3Fact::Source::OnEmptyMount:
                claim.claimed = true;
                if (!emptyMounts.contains(it->mount)) {
                    emptyMounts.insert(it->mount);
                    MirrorItem item;
                    item.action = MirrorAction::Fail;
                    item.source = it->mount;
                    item.reason = tr("The folder is empty and on another disk than its parent (is its disk "
                                     "mounted?); the MP3s below it are kept.");
                    FDecision.changes.append(item);
                }
                continue;
            case Mp3Fact::Source::Gone:
            case Mp3Fact::Source::LeftOut:
                claim.gone = true;
                if (it->mark.settings == FFacts.settingsKey)
                    FMovable.insert(it->mark.audioMd5, it.key());
                break;
            }
        }
    }

    void decide(const SourceFact& source)
    {
        MirrorItem item;
        item.source = source.path;
        item.target = source.mp3;
        item.sourceIdentity = source.identity;
        item.facts = source.facts;
        const auto found = FMp3s.constFind(source.mp3);
        const bool stands = found != FMp3s.cend();
        if (stands && found->ours)
            FClaims[source.mp3].claimed = true; // kept, whatever happens to its source
        if (!source.facts.readable()) {
            fail(item, stands ? source.facts.problem + u' ' + tr("Its MP3 is kept.") : source.facts.problem);
            return;
        }
        if (stands && !found->ours) {
            fail(item, standingReason(source.mp3, Standing::Regular));
            return;
        }
        // On a disk that ignores case, the MP3 of a source whose name changed only in case stands
        // at the new name under its old spelling (a file the scan did not see under this one).
        QString twin;
        if (!stands && source.atName != Standing::Nothing && source.atName != Standing::Reservation) {
            const QString folded = pathKey(source.mp3).toCaseFolded();
            for (auto it = FMp3s.cbegin(); it != FMp3s.cend() && twin.isEmpty(); ++it)
                if (it->ours && FClaims.value(it.key()).gone && pathKey(it.key()).toCaseFolded() == folded)
                    twin = it.key();
            if (source.atName != Standing::Regular || twin.isEmpty()) {
                fail(item, standingReason(source.mp3, source.atName));
                return;
            }
            // The twin is this source's to keep, move or replace; nothing else may take it.
            FClaims[twin].claimed = true;
            FMovable.remove(FMp3s.value(twin).mark.audioMd5, twin);
        }
        const QString& audioMd5 = source.audioMd5;
        const QString digest = tagDigestOf(source);
        if (stands) {
            const Mp3Mark& mark = found->mark;
            if (audioMd5.isEmpty()) {
                fail(item, source.decodeProblem + u' ' + tr("Its MP3 is kept."));
                return;
            }
            item.marks = marksOf(source, audioMd5, source.facts.stat);
            if (audioMd5 != mark.audioMd5 || mark.settings != FFacts.settingsKey) {
                item.action = MirrorAction::Reconvert;
                FDecision.encodings.append(item);
            } else if (mark.tagDigest != digest || mark.source != source.relative ||
                       (mark.sourceStat != source.facts.stat && source.facts.storedMd5.isEmpty())) {
                // Without a stored MD5 the new time is recorded, so that the audio is not decoded
                // again; with one, a time that changed alone (a restore, a new disk) changes nothing.
                item.action = MirrorAction::Retag;
                keepAppliedGain(item, mark);
                FDecision.changes.append(item);
            } else {
                item.action = MirrorAction::Unchanged;
                item.targetIdentity = found->identity;
                // What the MP3 records, as the state keeps it.
                item.marks = marksOf(source, audioMd5, mark.sourceStat);
                keepAppliedGain(item, mark);
                FDecision.changes.append(item);
            }
            return;
        }
        if (audioMd5.isEmpty()) {
            fail(item, source.decodeProblem);
            return;
        }
        item.marks = marksOf(source, audioMd5, source.facts.stat);
        // A move only for the very same audio; the twin of a case-only rename is moved onto itself,
        // or replaced when its audio or options differ.
        auto match = FMovable.find(audioMd5);
        if (!twin.isEmpty()) {
            const Mp3Mark& twinMark = FMp3s.value(twin).mark;
            item.from = twin;
            item.replace = true;
            keepAppliedGain(item, twinMark);
            const bool same = twinMark.audioMd5 == audioMd5 && twinMark.settings == FFacts.settingsKey;
            item.action = same ? MirrorAction::Move : MirrorAction::Reconvert;
            (same ? FDecision.changes : FDecision.encodings).append(item);
        } else if (match != FMovable.end()) {
            item.action = MirrorAction::Move;
            item.from = match.value();
            FClaims[item.from].claimed = true;
            keepAppliedGain(item, FMp3s.value(item.from).mark);
            FMovable.erase(match);
            FDecision.changes.append(item);
        } else {
            item.action = MirrorAction::Convert;
            FDecision.encodings.append(item);
        }
    }

    // Turns the encodings of sources whose very audio the copy already holds, made with these
    // settings, into moves: the source's own MP3 under the name an earlier name rule gave it, else
    // one left in the folder of a library folder since renamed.
    void moveKnownAudio()
    {
        QHash<QString, QString> bySource; // the source below DEST -> its MP3 at another name
        for (auto it = FMp3s.cbegin(); it != FMp3s.cend(); ++it)
            if (it->ours && !FClaims.value(it.key()).claimed && it->mark.settings == FFacts.settingsKey &&
                FPresent.contains(it->mark.source))
                bySource.insert(it->mark.source, it.key());
        std::optional<QMultiHash<QString, std::pair<QString, Mp3Mark>>> retired = FFacts.retired;
        QList<MirrorItem>& encodings = FDecision.encodings;
        for (auto item = encodings.begin(); item != encodings.end();) {
            if (item->action != MirrorAction::Convert) {
                ++item;
                continue;
            }
            const QString audioMd5 = markValue(item->marks, MarkAudioMd5);
            const QString relative = markValue(item->marks, MarkSource);
            QString from = bySource.value(relative);
            Mp3Mark mark = FMp3s.value(from).mark;
            if (!from.isEmpty() && mark.audioMd5 != audioMd5)
                from.clear();
            if (from.isEmpty() && !FFacts.copyId.isEmpty()) {
                if (!retired) {
                    FDecision.wantsRetired = true;
                    ++item;
                    continue;
                }
                const auto match = retired->find(audioMd5);
                if (match != retired->end()) {
                    from = match->first;
                    mark = match->second;
                    retired->erase(match);
                }
            }
            if (from.isEmpty()) {
                ++item;
                continue;
            }
            if (FMp3s.contains(from))
                FClaims[from].claimed = true;
            bySource.remove(relative);
            item->action = MirrorAction::Move;
            item->from = from;
            keepAppliedGain(*item, mark);
            FDecision.changes.append(*item);
            item = encodings.erase(item);
        }
    }

    // The copy's own MP3s that no source keeps: their source is gone, or it has its MP3 at another
    // name (a name a removal freed) and did not fail there.
    void removeUnclaimed()
    {
        for (auto it = FMp3s.cbegin(); it != FMp3s.cend(); ++it) {
            const Claim claim = FClaims.value(it.key());
            if (!it->ours || claim.claimed)
                continue;
            if (!claim.gone &&
                (!FPresent.contains(it->mark.source) || FFailedSources.contains(it->sourcePath)))
                continue;
            MirrorItem item;
            item.action = MirrorAction::Remove;
            item.target = it.key();
            FDecision.removals.append(item);
        }
    }

    const MirrorFacts& FFacts;
    const QHash<QString, Mp3Fact>& FMp3s;
    QSet<QString> FPresent; // the sources, below DEST
    QHash<QString, Claim> FClaims;
    QMultiHash<QString, QString> FMovable; // audio MD5 -> an MP3 whose source is gone
    QSet<QString> FFailedSources;
    MirrorDecision FDecision;
};

} // namespace

MirrorDecision decideMirror(const MirrorFacts& facts)
{
    return Decider(facts).decide();
}
