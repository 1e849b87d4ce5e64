/*
 * Planning and applying are split here. planAudioCopies compares the wanted files with each
 * folder's record and only fills lists of MirrorItems; copyAudio and removeAudio later carry out
 * one item each. Both read the record again and check the target's content again, since either may
 * have changed since the plan. The record on disk is the state they share, and each of them
 * rewrites it whole, with the pictures' lines in it.
 */
#include "library/Mirror/MirrorAudioCopies.h"

#include "conversion/Conversion/FileCopy.h"
#include "conversion/Conversion/TemporaryOutput.h"
#include "library/Mirror/MirrorCopyRecord.h"
#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// The audio files' entries of the folder's record; the pictures' are MirrorArt's.
CopyRecord readAudioRecord(const CopyRecordPlace& place, QStringList& warnings)
{
    CopyRecord record = readCopyRecord(place, warnings);
    // An empty source marks a picture's entry. The filtered result is for planning only: written
    // back, it would drop the pictures' lines from the folder's record.
    for (auto it = record.begin(); it != record.end();)
        it = it->source.isEmpty() ? record.erase(it) : std::next(it);
    return record;
}

bool nothingAt(const QString& path)
{
    // The link itself is looked at, so a dangling link counts as something standing there. An
    // error other than absence gives another type than not_found, so it does not pass for a free
    // name.
    std::error_code error;
    return fs::symlink_status(toFilesystemPath(path), error).type() == fs::file_type::not_found;
}

// The item for a wanted copy, given what stands at its name and what the record says of it.
MirrorItem decide(const AudioCopyWanted& copy, const CopyRecord& record)
{
    MirrorItem item;
    item.source = copy.source;
    item.target = copy.target;
    item.recordedSource = copy.relative;
    const auto source = statFile(copy.source);
    const auto existing = statFile(copy.target);
    const auto entry = record.constFind(ExtractFileName(copy.target));
    const bool recorded = entry != record.cend();
    if (!source) {
        item.action = MirrorAction::Fail;
        item.reason = tr("%1 is not a regular file; it is not copied").arg(copy.source);
    } else if (!existing && nothingAt(copy.target)) {
        // statFile also gives nothing for a folder or a link, so a missing stat alone does not
        // prove the name free. Such a target ends in the last branch and fails.
        item.action = MirrorAction::CopyAudio;
    } else if (existing && recorded && entry->source == copy.relative && entry->sourceSize == source->size &&
               entry->sourceModified == source->modified && existing->size == entry->copySize) {
        // Sizes and the original's time decide this, without reading either file. If the record
        // says time 100 and the original now has 200, the test fails and the next branch checks
        // the copy by its digest.
        item.action = MirrorAction::AudioUnchanged;
    } else if (existing && recorded && holdsRecordedCopy(copy.target, *entry)) {
        // This also catches a copy that was stopped after its record was written. If the old copy
        // has 4000 bytes and the record already says 4100, the sizes differ, but the file still
        // matches the previous digest and is copied over again.
        item.action = MirrorAction::CopyAudio;
        item.replace = true;
    } else if (existing && !recorded && sameContent(copy.target, copy.source)) {
        // Its record is gone or was not believed: the copy is known again by its content.
        item.action = MirrorAction::CopyAudio;
        item.replace = true;
    } else {
        item.action = MirrorAction::Fail;
        item.reason =
            recorded ? tr("The file at %1 was changed outside Quenby; it is left as it is.").arg(copy.target)
                     : tr("A file that Quenby did not copy here stands at %1; it is left as it is.")
                           .arg(copy.target);
    }
    return item;
}

// Whether the file at target may be replaced: a file of this user's that is still the copy the
// record names, or byte for byte the one about to be copied.
Result<> mayReplace(const QString& target, const QString& source, const CopyRecord& record)
{
    if (const Result<> owned = isTrustedFile(target, FileTrust::Owned); !owned)
        return Failure{tr("%1 is left as it is: %2").arg(target, owned.reason())};
    const auto entry = record.constFind(ExtractFileName(target));
    // The content is checked again at this point because the user may have edited the file after
    // the plan was made. The comparison with the source lets a copy through whose record was lost.
    if ((entry != record.cend() && holdsRecordedCopy(target, *entry)) || sameContent(target, source))
        return {};
    return Failure{tr("The file at %1 was changed outside Quenby; it is left as it is.").arg(target)};
}

} // namespace

void planAudioCopies(const QString& copyId, const QString& destination, const QList<AudioCopyWanted>& wanted,
                     const QStringList& recordFolders, const std::function<bool(const QString&)>& gone,
                     QList<MirrorItem>& removals, QList<MirrorItem>& changes, QStringList& warnings)
{
    QHash<QString, QList<AudioCopyWanted>> byFolder;
    for (const AudioCopyWanted& copy : wanted)
        byFolder[folderOfPath(copy.target)].append(copy);
    // Folders with a record but nothing wanted must be visited for their removals, and folders
    // with wanted copies may have no record yet. The set joins both, so a folder in both lists is
    // handled once.
    QSet<QString> folders(recordFolders.cbegin(), recordFolders.cend());
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        folders.insert(it.key());
    for (const QString& folder : folders) {
        const CopyRecord record = readAudioRecord({copyId, destination, folder}, warnings);
        QSet<QString> names;
        for (const AudioCopyWanted& copy : byFolder.value(folder)) {
            names.insert(ExtractFileName(copy.target));
            changes.append(decide(copy, record));
        }
        // A copy the user changed is theirs: it stays, and so does its line, which claims nothing.
        for (auto entry = record.cbegin(); entry != record.cend(); ++entry) {
            const QString target = joinPath(folder, entry.key());
            // A name still wanted was settled by decide. When an original moves from a/x.mp3 to
            // b/x.mp3, the copy in b is planned as new and the one in a is removed here. An entry
            // whose file has already vanished gets an item too, so that its line goes.
            if (!names.contains(entry.key()) && gone(entry->source) &&
                (nothingAt(target) || holdsRecordedCopy(target, *entry))) {
                MirrorItem item;
                item.action = MirrorAction::RemoveAudio;
                item.target = target;
                removals.append(item);
            }
        }
    }
}

Result<> copyAudio(const MirrorItem& item, const QString& copyId, const QString& destination,
                   QStringList& warnings)
{
    const QString folder = folderOfPath(item.target);
    const CopyRecordPlace place{copyId, destination, folder};
    // The whole record is read, pictures included, because it is written back below.
    CopyRecord record = readCopyRecord(place, warnings);
    if (Result<> replaceable = item.replace ? mayReplace(item.target, item.source, record) : Result<>();
        !replaceable)
        return replaceable;
    const Result<std::unique_ptr<TemporaryOutput>> made = createTemporaryOutput(Path(folder));
    if (!made)
        return made.failure();
    TemporaryOutput& output = **made;
    // The stat is taken before the bytes are read. If the original changes during the copy, the
    // record holds the older size and time, and the next plan sees the difference.
    const auto source = statFile(item.source);
    const FileCopy copied = copyFileInto(item.source, output.descriptor());
    if (!source || copied.outcome != FileCopy::Outcome::Copied)
        return Failure{copied.reason.isEmpty() ? tr("%1 cannot be read").arg(item.source) : copied.reason};
    const QString name = ExtractFileName(item.target);
    CopyRecordEntry entry = record.value(name);
    const QString digest = QString::fromLatin1(copied.digest);
    // Going from content A to B records B with A as the previous digest. If publishing then fails,
    // the file still holds A; the next attempt finds B already recorded and keeps A as previous,
    // so the file is still recognized. Where nothing was to be replaced, there is no earlier copy
    // to remember.
    if (entry.digest != digest)
        entry.previousDigest = item.replace ? entry.digest : QString();
    entry.digest = digest;
    entry.sourceSize = source->size;
    entry.sourceModified = source->modified;
    entry.copySize = copied.size;
    entry.coverSize = 0;
    entry.scaled = false;
    entry.source = item.recordedSource;
    record.insert(name, entry);
    // The record goes first, and nothing is published if it cannot be written. A stop in between
    // leaves a line without a file, which decide plans as a fresh copy, or the old file, known by
    // its previous digest.
    const Result<> recorded = writeCopyRecord(place, record);
    return recorded ? publishOutput(output, Path(item.target), item.replace, warnings) : recorded;
}

Result<> removeAudio(const MirrorItem& item, const QString& copyId, const QString& destination)
{
    const CopyRecordPlace place{copyId, destination, folderOfPath(item.target)};
    QStringList ignored; // the plan said so
    CopyRecord record = readCopyRecord(place, ignored);
    const auto entry = record.constFind(ExtractFileName(item.target));
    if (entry != record.cend() && !entry->source.isEmpty() && isTrustedFile(item.target, FileTrust::Owned) &&
        holdsRecordedCopy(item.target, *entry)) {
        // The file goes before its line. If the removal fails, the line stays and the copy is
        // still known; after a stop in between, the plan finds nothing at the name and clears the
        // line.
        if (Result<> removed = removeFileIfPresent(Path(item.target)); !removed)
            return removed;
    }
    // The line goes even when the checks above left the file in place, so a file changed since the
    // plan is no longer claimed. When this was the last line, writeCopyRecord removes the record
    // itself.
    record.remove(ExtractFileName(item.target));
    return writeCopyRecord(place, record);
}
