/*
 * Works out the ReplayGain frames of the albums a run has touched and re-tags the MP3s whose
 * frames differ. albumFoldersOf turns the applied items into source folders; tagMirrorLoudness
 * gathers the MP3s of those folders into albums, has measure fill in each member, and combines the
 * members' figures. An album goes through as a whole: if one member has no measurement, none of
 * its MP3s is tagged and their folders go to unfinished.
 */
#include "MirrorLoudness.h"

#include "FilePath.h"
#include "LoudnessPlan.h"
#include "MirrorFiles.h"
#include "MirrorMarks.h"
#include "NativePath.h"
#include "StoredLoudness.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QSet>

#include <filesystem>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Loudness", text);
}

// Does not follow a link, so a link standing at the MP3's name counts as missing.
bool isRegularFile(const QString& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(toFilesystemPath(path), error).type() ==
           std::filesystem::file_type::regular;
}

// One MP3 of an album while its figures are worked out. item points into the caller's list, which
// must outlive the member.
struct Member
{
    const MirrorItem* item = nullptr;
    SourceLoudness source;
    QMap<QString, QString> frames; // the MP3's TXXX frames now
    StoredLoudness stored;
};

// Fills member's measurement: kept by its MP3, or measured now. False, with the reason, when
// neither is possible.
bool measure(Member& member, QStringList& warnings, QString& reason)
{
    if (!isRegularFile(member.item->target)) {
        reason = tr("the MP3 of %1 is missing.").arg(member.item->source);
        return false;
    }
    // When two frames share a description, the later one wins.
    for (const auto& [description, value] : readMp3UserText(member.item->target))
        member.frames.insert(description, value);
    if (const std::optional<StoredLoudness> kept =
            decodeStoredLoudness(member.frames.value(MeasurementFrame))) {
        member.stored = *kept;
        return true;
    }
    // The costly way: the source is decoded. The result reaches the MP3 only if the whole album
    // can be measured, because the frames are written after that.
    const std::shared_ptr<LoudnessMeter> meter = measureFile(member.item->source);
    if (!meter) {
        reason = tr("%1 cannot be decoded.").arg(member.item->source);
        return false;
    }
    member.stored = storedLoudnessOf(*meter);
    // No loudness is still a result: the function succeeds, and the other files of the album get
    // their figures.
    if (!member.stored.lufs)
        warnings.append(tr("%1: The audio is too short or silent to measure its loudness: no track "
                           "ReplayGain tags.")
                            .arg(member.item->source));
    return true;
}

} // namespace

QSet<QString> albumFoldersOf(const QList<MirrorItem>& items, const QStringList& pending)
{
    QSet<QString> touched;
    // Removed files and the old places of moved ones are noted by DEST folder and translated after
    // the loop, since the item that gives the folder its source may come later in the list.
    QStringList emptiedTargets = pending;   // DEST folders
    QHash<QString, QString> sourceFolderOf; // DEST folder -> source folder
    for (const MirrorItem& item : items) {
        if (keepsMp3(item.action))
            sourceFolderOf.insert(folderOfPath(item.target), folderOfPath(item.source));
        if (isEncoding(item.action) || item.action == MirrorAction::Retag ||
            item.action == MirrorAction::Move)
            touched.insert(folderOfPath(item.source));
        if (item.action == MirrorAction::Remove)
            emptiedTargets.append(folderOfPath(item.target));
        if (item.action == MirrorAction::Move)
            emptiedTargets.append(folderOfPath(item.from));
    }
    // If 1.mp3 was removed from a DEST folder and 2.mp3 stays there, the source folder of 2.mp3 is
    // touched. A folder that no kept MP3 maps to a source is passed over, as no item is left there
    // to re-tag.
    for (const QString& folder : std::as_const(emptiedTargets))
        if (sourceFolderOf.contains(folder))
            touched.insert(sourceFolderOf.value(folder));
    return touched;
}

QList<LoudnessRetag> tagMirrorLoudness(const QList<MirrorItem>& items, const MirrorSettings& settings,
                                       const QString& copyId, const QStringList& pending,
                                       QSet<QString>& unfinished, QStringList& warnings)
{
    const QSet<QString> touched = albumFoldersOf(items, pending);

    // The files of each touched album (folder and album tag), or a file of no album on its own.
    QMap<QString, QList<Member>> groups;
    for (const MirrorItem& item : items) {
        if (!keepsMp3(item.action) || !touched.contains(folderOfPath(item.source)))
            continue;
        Member member{&item, readSourceLoudness(item.source), {}, {}};
        // A file without an album gets a group of its own; the leading line feed sets its key
        // apart from the album keys.
        const QString key = member.source.album.isEmpty() ? u'\n' + item.source : member.source.album;
        groups[key].append(member);
    }

    QList<LoudnessRetag> retags;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        QList<Member>& members = group.value();
        const bool album = !members.first().source.album.isEmpty();
        QString reason;
        bool measured = true;
        // The && stops the measuring at the first failure, so no further source is decoded and
        // reason names the file that failed.
        for (Member& member : members)
            measured = measured && measure(member, warnings, reason);
        if (!measured) {
            for (const Member& member : std::as_const(members))
                unfinished.insert(folderOfPath(member.item->target));
            warnings.append(tr("%1: The ReplayGain tags were left as they are: %2")
                                .arg(folderOfPath(members.first().item->source), reason));
            continue;
        }
        QList<StoredLoudness> all;
        // The album figures of the sources are used only when every member has both gain and peak.
        // If nine of ten files carry them, all ten get the computed ones; otherwise one album
        // would show two different gains.
        bool sourceAlbumFigures = !settings.loudness.recompute;
        for (const Member& member : std::as_const(members)) {
            all.append(member.stored);
            sourceAlbumFigures =
                sourceAlbumFigures && member.source.figures.albumGain && member.source.figures.albumPeak;
        }
        const std::optional<Loudness> albumFigures = album ? loudnessTogether(all) : std::nullopt;
        for (const Member& member : std::as_const(members)) {
            ReplayGainFigures figures;
            if (!settings.loudness.recompute)
                figures = member.source.figures;
            if (album && !sourceAlbumFigures)
                figures.albumGain = figures.albumPeak = std::nullopt;
            figures.fillFrom(member.stored.loudness(), albumFigures);
            // What is left for a player after the gain its samples were scaled by.
            QList<std::pair<QString, QString>> wanted =
                replayGainFrames(figures, member.frames.value(MarkAppliedGain).toDouble());
            // Added to the wanted frames so that a measurement made by decoding is kept for later
            // runs. An MP3 with the right gains but no such frame is therefore re-tagged as well.
            wanted.append({MeasurementFrame, encodeStoredLoudness(member.stored)});
            // Compared as text, frame by frame, so an MP3 that is already right is not rewritten.
            bool same = true;
            for (const auto& [description, value] : std::as_const(wanted))
                same = same && member.frames.value(description) == value;
            if (same)
                continue;
            // A fresh copy for each MP3; otherwise the marks and frames of one file would pile up
            // in the next.
            Mp3TagOptions tagging = settings.tagging;
            tagging.userText += member.item->marks;
            tagging.userText += wanted;
            LoudnessRetag retag{*member.item, false, {}};
            QStringList ignored; // the item's own re-tag or encoding reported what the tags left out
            // The ownership test comes first, and the && leaves a file that fails it unwritten,
            // with the reason already filled in.
            retag.done = isStillOurs(member.item->target, settings, copyId, retag.reason) &&
                         retagMp3(member.item->target, member.item->source, tagging, ignored, retag.reason);
            if (!retag.done)
                unfinished.insert(folderOfPath(member.item->target));
            // Failures are returned too, with done unset.
            retags.append(retag);
        }
    }
    return retags;
}
