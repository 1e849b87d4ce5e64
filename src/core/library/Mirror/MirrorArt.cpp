/*
 * Works out which folder pictures must be copied, replaced or removed in the mirror, and carries
 * out those steps one by one. planArt compares the source pictures, the files standing in DEST and
 * the folder's record, and turns the differences into items without writing anything. copyArt and
 * removeArt later take one such item each and read the record again from disk, so nothing but the
 * item's paths and its replace flag is carried over from the plan. The record is the state they
 * share: it tells a copy made here from a picture the user put there, and both steps write it back
 * whole.
 */
#include "library/Mirror/MirrorArt.h"

#include "library/Mirror/MirrorCopyRecord.h"
#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"
#include "tags/Covers/CoverCache.h"
#include "tags/Covers/FolderCover.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSet>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

CopyRecordPlace placeOf(const ArtCopy& copy, const QString& folder)
{
    return {copy.copyId, copy.destination, folder};
}

// The pictures' entries of the folder's record; the audio files' are MirrorAudioCopies's.
CopyRecord readRecord(const ArtCopy& copy, const QString& folder, QStringList& warnings)
{
    // For planning only: copyArt and removeArt write the record back and so read it unfiltered, or
    // the audio files' entries would be lost.
    CopyRecord record = readCopyRecord(placeOf(copy, folder), warnings);
    for (auto it = record.begin(); it != record.end();)
        it = it->source.isEmpty() ? std::next(it) : record.erase(it);
    return record;
}

// The picture as copy copies it.
QByteArray fitted(const ArtCopy& copy, const QByteArray& picture, QString& problem)
{
    return copy.covers ? copy.covers->fit(picture, copy.coverSize, problem)
                       : fitCover(picture, copy.coverSize, problem);
}

// Whether the picture at target, of this user's, is byte for byte what copying source would make:
// a copy whose record was lost.
bool isLostCopy(const QString& target, const QString& source, const ArtCopy& art)
{
    // Stays unread, as only a yes or no is wanted here. The scaled form is made only when the
    // plain bytes differ.
    QString problem;
    const GuardedRead original = readGuardedFile(source, MaxPictureSize, FileTrust::Regular);
    if (!isTrustedFile(target, FileTrust::Owned) || original.outcome != GuardedRead::Outcome::Read)
        return false;
    const GuardedRead copy = readGuardedFile(target, MaxPictureSize, FileTrust::Owned);
    return copy.outcome == GuardedRead::Outcome::Read &&
           (copy.data == original.data || copy.data == fitted(art, original.data, problem));
}

// Whether a copy made for the cover size of entry is right for coverSize too: that size, or an
// original that fit it and so fits any larger one or none.
bool madeFor(const CopyRecordEntry& entry, int coverSize)
{
    // An unscaled copy recorded for 600 is right for 600, 800 or no limit (0), but not for 500. A
    // scaled one is right for 600 alone, since a larger limit could keep more of the original. One
    // recorded without a limit says nothing about whether it fits 500, so it is made again.
    return entry.coverSize == coverSize ||
           (!entry.scaled && entry.coverSize > 0 && (coverSize <= 0 || coverSize >= entry.coverSize));
}

// The pictures of a source folder, by name.
QStringList artIn(const QString& folder)
{
    QStringList names;
    std::error_code error;
    // A folder that cannot be listed gives a short or empty list, not a failure. That alone
    // removes no copy: planArt adds the recorded names and looks for each source file itself.
    for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const QString name = fromFilesystemPath(entry->path().filename());
        if (isFolderPictureName(name) && entry->is_regular_file(error))
            names.append(name);
    }
    return names;
}

} // namespace

// Takes mirroredFolders by value because it adds album folders to it, and loops over a further
// copy so that inserting does not disturb the iteration. With DEST/Album/CD1 mirrored from
// Music/Album/CD1, DEST/Album is added with Music/Album, unless it is mirrored already.
void planArt(const ArtCopy& copy, QHash<QString, QString> mirroredFolders, const QStringList& recordFolders,
             bool copyArt, QList<MirrorItem>& removals, QList<MirrorItem>& changes, QStringList& warnings)
{
    // The album folder above disc folders is mirrored for its pictures alone.
    for (const auto& [target, source] : QHash<QString, QString>(mirroredFolders).asKeyValueRange())
        if (isDiscFolder(ExtractFileName(source)) && !mirroredFolders.contains(folderOfPath(target)))
            mirroredFolders.insert(folderOfPath(target), folderOfPath(source));
    // A set, so that a folder both recorded and mirrored is planned once.
    QSet<QString> folders(recordFolders.cbegin(), recordFolders.cend());
    if (copyArt)
        for (auto it = mirroredFolders.cbegin(); it != mirroredFolders.cend(); ++it)
            folders.insert(it.key());
    for (const QString& folder : folders) {
        const bool mirrored = mirroredFolders.contains(folder);
        if (!copyArt && mirrored)
            continue; // its pictures stay as they are
        const CopyRecord record = readRecord(copy, folder, warnings);
        const QString sourceFolder = mirroredFolders.value(folder);
        QStringList names = mirrored ? artIn(sourceFolder) : QStringList();
        // A recorded name whose source is gone is found only through the record; without this its
        // copy would never be removed.
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            if (!names.contains(it.key()))
                names.append(it.key());
        for (const QString& name : names) {
            const QString target = joinPath(folder, name);
            const auto source = mirrored ? statFile(joinPath(sourceFolder, name)) : std::nullopt;
            const auto entry = record.constFind(name);
            const bool recorded = entry != record.cend();
            MirrorItem item;
            item.target = target;
            if (!source) {
                if (recorded) {
                    item.action = MirrorAction::RemoveArt;
                    removals.append(item);
                }
                // With neither source nor record entry, whatever stands at the target is left
                // alone.
                continue;
            }
            item.source = joinPath(sourceFolder, name);
            const auto existing = statFile(target);
            std::error_code error;
            // Both tests are needed: symlink_status does not follow links, so a dangling link, or
            // a path that cannot be examined, does not count as free and ends as a failure below.
            if (!existing &&
                fs::symlink_status(toFilesystemPath(target), error).type() == fs::file_type::not_found) {
                item.action = MirrorAction::CopyArt;
                changes.append(item);
            } else if (existing && !recorded && isLostCopy(target, item.source, copy)) {
                // Its record is gone or was not believed: the copy is known again by its content.
                item.action = MirrorAction::CopyArt;
                item.replace = true;
                changes.append(item);
            } else if (!existing || !recorded) {
                item.action = MirrorAction::Fail;
                item.reason = tr("A picture that Quenby did not copy here stands at %1; it is left as it is.")
                                  .arg(target);
                // Decided from sizes, times and the recorded cover size, so an unchanged picture
                // is not read.
                changes.append(item);
            } else if (entry->sourceSize == source->size && entry->sourceModified == source->modified &&
                       existing->size == entry->copySize && madeFor(*entry, copy.coverSize)) {
                continue; // unchanged
            } else if (holdsRecordedCopy(target, *entry)) {
                item.action = MirrorAction::CopyArt;
                item.replace = true;
                changes.append(item);
            } else {
                item.action = MirrorAction::Fail;
                item.reason =
                    tr("The picture at %1 was changed outside Quenby; it is left as it is.").arg(target);
                changes.append(item);
            }
        }
    }
}

Result<> copyArt(const MirrorItem& item, const ArtCopy& copy, QStringList& warnings)
{
    const QString folder = folderOfPath(item.target);
    const QString name = ExtractFileName(item.target);
    // Taken before the bytes are read: if the picture changes in between, the record holds the
    // older size and time, and the next plan sees a difference. The other way round, old bytes
    // could be recorded under the new time.
    const auto source = statFile(item.source);
    const GuardedRead read = readGuardedFile(item.source, MaxPictureSize, FileTrust::Regular);
    if (!source || read.outcome != GuardedRead::Outcome::Read)
        return Failure{read.problem.isEmpty()
                           ? tr("the picture %1 cannot be read").arg(item.source)
                           : tr("the picture %1 is not copied: %2").arg(item.source, read.problem)};
    const QByteArray& original = read.data;
    if (const Result<> owned = item.replace ? isTrustedFile(item.target, FileTrust::Owned) : Result<>();
        !owned)
        return Failure{tr("%1 is left as it is: %2").arg(item.target, owned.reason())};
    QString problem;
    const QByteArray data = fitted(copy, original, problem);
    // A picture that could not be fitted is still copied; the problem becomes only a warning.
    if (!problem.isEmpty())
        warnings.append(tr("%1 is copied as it is: %2").arg(item.source, problem));
    CopyRecord record = readCopyRecord(placeOf(copy, folder), warnings);
    CopyRecordEntry entry = record.value(name);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    // Replacing A by B records B with A as the previous digest, while A still stands on disk. If
    // the run stops there and B is tried again, the digests are equal and A is kept; without this
    // test B would overwrite it and the file on disk would no longer match the record.
    if (entry.digest != digest)
        entry.previousDigest = item.replace ? entry.digest : QString();
    entry.digest = digest;
    entry.sourceSize = source->size;
    entry.sourceModified = source->modified;
    entry.copySize = data.size();
    entry.coverSize = copy.coverSize;
    entry.scaled = data != original;
    record.insert(name, entry);
    const Result<> recorded = writeCopyRecord(placeOf(copy, folder), record);
    return recorded ? writeWholeFile(Path(item.target), data, item.replace, warnings) : recorded;
}

Result<> removeArt(const MirrorItem& item, const ArtCopy& copy)
{
    const QString folder = folderOfPath(item.target);
    const QString name = ExtractFileName(item.target);
    QStringList ignored; // the plan said so
    CopyRecord record = readCopyRecord(placeOf(copy, folder), ignored);
    const auto entry = record.constFind(name);
    // Checked at the moment of acting: a picture changed since the plan stays, and only its entry
    // goes.
    if (entry != record.cend() && isTrustedFile(item.target, FileTrust::Owned) &&
        holdsRecordedCopy(item.target, *entry)) {
        // Returning here keeps the entry, so a copy that could not be deleted is still known to
        // the next run.
        if (Result<> removed = removeFileIfPresent(Path(item.target)); !removed)
            return removed;
    }
    record.remove(name);
    return writeCopyRecord(placeOf(copy, folder), record);
}
