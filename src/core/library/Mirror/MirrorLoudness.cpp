/*
 * Groups the files that a run touches into albums, gates each album over its files' measurements
 * and brings the ReplayGain frames of its MP3s in step. The constructor settles the albums and a
 * map from source path to album and member, which the later calls share. For the batch,
 * sourceFigures gives an encoding its source's figures and holdEncodings forms the groups that
 * completeGroup later takes by number, so it must run first. tag comes last and reuses the
 * measurements already held.
 */
#include "library/Mirror/MirrorLoudness.h"

#include "audio/Loudness/StoredLoudness.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QSet>

#include <filesystem>
#include <map>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Loudness", text);
}

bool isRegularFile(const QString& path)
{
    // symlink_status does not follow a link, so a link at the path does not count as regular. With
    // the error code given, a missing file gives false instead of an exception.
    std::error_code error;
    return std::filesystem::symlink_status(toFilesystemPath(path), error).type() ==
           std::filesystem::file_type::regular;
}

// The measurement as the MP3 keeps it, and as a later run reads it back: an album gated over
// it now gets the figures a later run gets.
StoredLoudness keptForm(const StoredLoudness& stored)
{
    return decodeStoredLoudness(encodeStoredLoudness(stored)).value_or(stored);
}

QString albumKey(const MirrorItem& item, const SourceLoudness& source)
{
    // A file without an album is keyed by its own path and so forms an album of one; the newline
    // sets that key apart from an album's text.
    return source.album.isEmpty() ? u'\n' + item.source : source.album;
}

} // namespace

QSet<QString> albumFoldersOf(const QList<MirrorItem>& items, const QStringList& pending)
{
    // Two passes are needed: a removed or moved MP3 may come in the list before the kept one that
    // tells which source folder its DEST folder belongs to.
    QSet<QString> touched;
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
        // A move changes two albums: the one it joins, touched above through its source, and the
        // one it leaves, known only by its old DEST folder.
        if (item.action == MirrorAction::Move)
            emptiedTargets.append(folderOfPath(item.from));
    }
    // A DEST folder that no kept MP3 is in has no album left to gate again, and is passed over.
    for (const QString& folder : std::as_const(emptiedTargets))
        if (sourceFolderOf.contains(folder))
            touched.insert(sourceFolderOf.value(folder));
    return touched;
}

// Keeps a reference to settings and pointers into items, so both must outlive the object and items
// must not be changed meanwhile.
MirrorAlbums::MirrorAlbums(const QList<MirrorItem>& items, const MirrorSettings& settings,
                           const QString& copyId, const QStringList& pending)
    : FSettings(settings), FCopyId(copyId)
{
    const QSet<QString> touched = albumFoldersOf(items, pending);
    QHash<QString, int> albumIndex;
    for (const MirrorItem& item : items) {
        if (!keepsMp3(item.action) || !touched.contains(folderOfPath(item.source)))
            continue;
        // A moved MP3 encoded again is one file of its album, as the later item leaves it.
        if (const auto place = FPlaceOf.constFind(item.source); place != FPlaceOf.constEnd()) {
            // Only the item is replaced: the tags read for the source stay, and the album does not
            // count the file twice.
            FAlbums[static_cast<std::size_t>(place->first)]
                .members[static_cast<std::size_t>(place->second)]
                .item = &item;
            continue;
        }
        Member member;
        member.item = &item;
        member.source = readSourceLoudness(item.source);
        const QString key = albumKey(item, member.source);
        int album = albumIndex.value(key, -1);
        if (album < 0) {
            album = static_cast<int>(FAlbums.size());
            albumIndex.insert(key, album);
            // With recompute on, sourceFigures starts false and the "and" below can never raise
            // it.
            FAlbums.push_back({{}, !member.source.album.isEmpty(), !settings.loudness.recompute});
        }
        Album& into = FAlbums[static_cast<std::size_t>(album)];
        // One file without album gain or peak settles it for the whole album: with yes, no, yes
        // the flag goes true, false, false.
        into.sourceFigures =
            into.sourceFigures && member.source.figures.albumGain && member.source.figures.albumPeak;
        // The size before push_back is the index the member is about to get. Indexes are kept, not
        // pointers, because both vectors still grow.
        FPlaceOf.insert(item.source, {album, static_cast<int>(into.members.size())});
        into.members.push_back(std::move(member));
    }
}

ReplayGainFigures MirrorAlbums::sourceFigures(const QString& source) const
{
    const auto place = FPlaceOf.constFind(source);
    if (place == FPlaceOf.constEnd())
        return {};
    const Album& album = FAlbums[static_cast<std::size_t>(place->first)];
    ReplayGainFigures figures = album.members[static_cast<std::size_t>(place->second)].source.figures;
    // An album's figures from its sources only when every file has them.
    if (!album.sourceFigures)
        figures.albumGain = figures.albumPeak = std::nullopt;
    return figures;
}

// A group's number is its position both in the returned list and in FGroups, so this is to be
// called once, on an empty FGroups. The map orders groups by album: encodings 0, 1 and 2 of albums
// 4, 1 and 4 give the groups {1} and {0, 2}.
QList<QList<int>> MirrorAlbums::holdEncodings(const QList<MirrorItem>& encodings)
{
    std::map<int, std::pair<QList<int>, std::vector<int>>> byAlbum; // encodings, members
    for (qsizetype i = 0; i < encodings.size(); ++i) {
        const auto place = FPlaceOf.constFind(encodings[i].source);
        if (place == FPlaceOf.constEnd() || !FAlbums[static_cast<std::size_t>(place->first)].named)
            continue;
        auto& [held, members] = byAlbum[place->first];
        held.append(static_cast<int>(i));
        members.push_back(place->second);
    }
    QList<QList<int>> groups;
    for (auto& [album, group] : byAlbum) {
        // Left out of both lists alike, so that their positions still agree.
        if (FAlbums[static_cast<std::size_t>(album)].members.size() > MaxHeldAlbumFiles)
            continue;
        groups.append(group.first);
        FGroups.emplace_back(album, std::move(group.second));
    }
    return groups;
}

ReplayGainFigures MirrorAlbums::completeGroup(int group, const QList<ConversionResult>& results)
{
    // An album is in one group at most, so calls for different groups write to different members.
    // held[k] is the member that results[k] belongs to.
    const auto& [albumIndex, held] = FGroups[static_cast<std::size_t>(group)];
    Album& album = FAlbums[static_cast<std::size_t>(albumIndex)];
    for (std::size_t k = 0; k < held.size(); ++k) {
        const ConversionResult& result = results[static_cast<qsizetype>(k)];
        // One that did not encode is measured from what stands at its name, as after the batch.
        if (result.error.kind != ConversionError::Kind::None || result.skipped || !result.loudness)
            continue;
        Member& member = album.members[static_cast<std::size_t>(held[k])];
        member.stored = keptForm(storedLoudnessOf(*result.loudness));
        member.measured = true;
    }
    std::optional<Loudness> together;
    QString reason; // said after the batch, when the album is brought in step
    ReplayGainFigures figures;
    // Only the album's loudness is passed on, no track's. If a member cannot be measured, the
    // figures stay empty.
    if (measureAlbum(album, together, reason))
        figures.fillFrom(std::nullopt, together);
    return figures;
}

// Tries the cheapest way first: a measurement already held, then the one in the MP3's frame, then
// decoding the source. Whatever succeeds is kept in member, so a second call returns at once.
bool MirrorAlbums::measure(Member& member, QString& reason) const
{
    if (member.measured)
        return true;
    if (!isRegularFile(member.item->target)) {
        reason = tr("the MP3 of %1 is missing.").arg(member.item->source);
        return false;
    }
    readFrames(member);
    if (const std::optional<StoredLoudness> kept =
            decodeStoredLoudness(member.frames.value(MeasurementFrame))) {
        member.stored = *kept;
        member.measured = true;
        return true;
    }
    const std::shared_ptr<LoudnessMeter> meter = measureFile(member.item->source);
    if (!meter) {
        reason = tr("%1 cannot be decoded.").arg(member.item->source);
        return false;
    }
    member.stored = keptForm(storedLoudnessOf(*meter));
    // decoded is set only here; tag() warns of silent or too short audio only for such members.
    member.measured = member.decoded = true;
    return true;
}

void MirrorAlbums::readFrames(Member& member)
{
    member.frames.clear();
    // Of several frames with one description, the last one stays.
    for (const auto& [description, value] : readMp3UserText(member.item->target))
        member.frames.insert(description, value);
    member.framesRead = true;
}

bool MirrorAlbums::measureAlbum(Album& album, std::optional<Loudness>& together, QString& reason) const
{
    QList<StoredLoudness> all;
    for (Member& member : album.members) {
        // Stops at the first failure, but the members measured before it keep their result for a
        // later call.
        if (!measure(member, reason))
            return false;
        all.append(member.stored);
    }
    together = album.named ? loudnessTogether(all) : std::nullopt;
    return true;
}

QList<LoudnessRetag> MirrorAlbums::tag(QSet<QString>& unfinished, QStringList& warnings)
{
    QList<LoudnessRetag> retags;
    for (Album& album : FAlbums) {
        std::vector<Member>& members = album.members;
        std::optional<Loudness> together;
        QString reason;
        if (!measureAlbum(album, together, reason)) {
            for (const Member& member : members)
                unfinished.insert(folderOfPath(member.item->target));
            // front() exists, because an album is made only when a member is about to join it.
            warnings.append(tr("%1: The ReplayGain tags were left as they are: %2")
                                .arg(folderOfPath(members.front().item->source), reason));
            continue;
        }
        for (Member& member : members) {
            if (member.decoded && !member.stored.lufs)
                warnings.append(tr("%1: The audio is too short or silent to measure its loudness: no "
                                   "track ReplayGain tags.")
                                    .arg(member.item->source));
            // An encoding's MP3 is read now that it is published.
            if (!member.framesRead && isRegularFile(member.item->target))
                readFrames(member);
            ReplayGainFigures figures;
            if (!FSettings.loudness.recompute)
                figures = member.source.figures;
            // Partial album figures are dropped, so that the files of one album do not mix their
            // sources' figures with gated ones. A file of no album keeps its own.
            if (album.named && !album.sourceFigures)
                figures.albumGain = figures.albumPeak = std::nullopt;
            figures.fillFrom(member.stored.loudness(), together);
            // What is left for a player after the gain its samples were scaled by.
            QList<std::pair<QString, QString>> wanted =
                replayGainFrames(figures, member.frames.value(MarkAppliedGain).toDouble());
            // The measurement is compared too, so an MP3 that lacked it is re-tagged and a later
            // run need not decode the source.
            wanted.append({MeasurementFrame, encodeStoredLoudness(member.stored)});
            bool same = true;
            for (const auto& [description, value] : std::as_const(wanted))
                same = same && member.frames.value(description) == value;
            if (same)
                continue;
            // A copy for each MP3, so that its frames do not pile up in the next one's options.
            Mp3TagOptions tagging = FSettings.tagging;
            tagging.userText += member.item->marks;
            tagging.userText += wanted;
            LoudnessRetag retag{*member.item, false, {}};
            QStringList ignored; // the item's own re-tag or encoding reported what the tags left out
            // When this check fails, the MP3 is not touched and the check's reason goes into the
            // retag.
            Result<> done = isStillOurs(member.item->target, FSettings, FCopyId);
            if (done)
                done = retagMp3(member.item->target, member.item->source, tagging, ignored);
            retag.done = bool(done);
            retag.reason = done.reason();
            if (!retag.done)
                unfinished.insert(folderOfPath(member.item->target));
            retags.append(retag);
        }
    }
    return retags;
}
