/*
 * Decides which folder pictures to copy into the mirrored folders or remove from them, and carries
 * that out item by item. For each picture name planArt compares the source file, the file at the
 * target and the folder's record entry, and only adds items to its lists. copyArt and removeArt
 * later apply one item each and read the record from disk again, since an earlier item of the same
 * folder may have rewritten it. Sizes and times in the record settle the unchanged case cheaply;
 * SHA-1 digests settle whether a differing file is still one of the copies.
 */
#include "MirrorArt.h"

#include "CoverCache.h"
#include "FilePath.h"
#include "FolderCover.h"
#include "MirrorFiles.h"
#include "NativePath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// One picture's line in the record. The -1 defaults cannot equal a real file's size, so an entry
// that was not filled in does not pass for an unchanged picture.
struct RecordEntry
{
    QString digest;         // of the copy made
    QString previousDigest; // of the copy it replaced, until that one is known to be gone
    qint64 sourceSize = -1;
    qint64 sourceModified = -1;
    qint64 copySize = -1; // of the copy made: the original's own, or that of its scaled picture
    int coverSize = 0;    // the cover size the copy was made for; 0 for none
    bool scaled = false;  // whether the copy is a scaled picture rather than the original
};

using Record = QHash<QString, RecordEntry>;

// These free functions have no QObject::tr, so the translation context is named here.
QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

struct FileStat
{
    qint64 size = -1;
    qint64 modified = -1;
};

// Asks without following a link: a link, a folder and a missing name all give nullopt, which is
// why planArt asks separately whether a name is free. The time counts from the epoch of the
// library's file clock, which need not be 1970, so it is fit only for comparison with a value
// taken by this function.
std::optional<FileStat> statFile(const QString& path)
{
    std::error_code error;
    const fs::path name = toFilesystemPath(path);
    if (fs::symlink_status(name, error).type() != fs::file_type::regular)
        return std::nullopt;
    const auto size = fs::file_size(name, error);
    if (error)
        return std::nullopt;
    const auto time = fs::last_write_time(name, error);
    if (error)
        return std::nullopt;
    return FileStat{
        static_cast<qint64>(size),
        static_cast<qint64>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count())};
}

// Empty when the file is refused, missing or larger than MaxPictureSize. isOurCopy has to rule
// that out first, because previousDigest is empty too when nothing was replaced.
QString digestOf(const QString& path)
{
    const GuardedRead read = readGuardedFile(path, MaxPictureSize, FileTrust::Regular);
    return read.outcome == GuardedRead::Outcome::Read
               ? QString::fromLatin1(QCryptographicHash::hash(read.data, QCryptographicHash::Sha1).toHex())
               : QString();
}

// The record's first line: this copy and this folder, so that a record moved, copied or brought
// from another copy claims nothing.
QByteArray recordHeader(const ArtCopy& copy, const QString& folder)
{
    // With the destination /media/stick and the folder /media/stick/A/B this leaves A/B; for the
    // destination itself it leaves nothing.
    const QString relative = folder.mid(IncludeTrailingPathDelimiter(copy.destination).size());
    // Percent-encoding keeps a tab or a line break in a folder name from splitting the header.
    return "copy\t" + copy.copyId.toLatin1() + '\t' + encodeFileName(relative).toPercentEncoding("/");
}

Record readRecord(const ArtCopy& copy, const QString& folder, QStringList& warnings)
{
    Record record;
    const QString path = joinPath(folder, ArtRecordName);
    const std::optional<QByteArray> data = readOwnRecord(path, MaxRecordSize, warnings);
    // Without a copyId the header could not tell one copy from another, so no entry is taken over.
    if (copy.copyId.isEmpty() || !data)
        return record;
    const QList<QByteArray> lines = data->split('\n');
    // One differing header drops the whole record. planArt then sees the pictures as unrecorded,
    // and isLostCopy may still know them by their content.
    if (lines.first() != recordHeader(copy, folder))
        return record;
    for (const QByteArray& line : lines.mid(1)) {
        // The line feed behind the last line leaves an empty piece with one field; it is skipped
        // like a line that was cut short.
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 5)
            continue;
        // Only ever a picture of the folder itself.
        if (!isFolderPictureName(QString::fromUtf8(fields[0]))) {
            warnings.append(tr("%1 names %2, which is not a picture of its folder; it is ignored")
                                .arg(path, QString::fromUtf8(fields[0])));
            continue;
        }
        // Records written before covers were fitted end with the original's time: their copies are
        // the originals byte for byte.
        const qint64 sourceSize = fields[3].toLongLong();
        // A line of five fields with the source size 40000 gets the copy size 40000, the cover
        // size 0 and scaled false. A number that does not parse becomes 0.
        record.insert(QString::fromUtf8(fields[0]),
                      {QString::fromLatin1(fields[1]), QString::fromLatin1(fields[2]), sourceSize,
                       fields[4].toLongLong(), fields.size() > 5 ? fields[5].toLongLong() : sourceSize,
                       fields.size() > 6 ? fields[6].toInt() : 0,
                       fields.size() > 7 && fields[7] == "scaled"});
    }
    return record;
}

// Writes the record whole; an empty record is removed.
bool writeRecord(const ArtCopy& copy, const QString& folder, const Record& record, QString& reason)
{
    const QString path = joinPath(folder, ArtRecordName);
    // removeArt gets here when it has dropped the last line. A record that is already gone counts
    // as removed.
    if (record.isEmpty()) {
        std::error_code error;
        fs::remove(toFilesystemPath(path), error);
        if (error && error != std::errc::no_such_file_or_directory) {
            reason = QString::fromLocal8Bit(error.message());
            return false;
        }
        return true;
    }
    // The order of the fields must stay that of readRecord, which tells older lines by their
    // number of fields; a new field therefore belongs at the end.
    QByteArray data = recordHeader(copy, folder) + '\n';
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        data += it.key().toUtf8() + '\t' + it->digest.toLatin1() + '\t' + it->previousDigest.toLatin1() +
                '\t' + QByteArray::number(it->sourceSize) + '\t' + QByteArray::number(it->sourceModified) +
                '\t' + QByteArray::number(it->copySize) + '\t' + QByteArray::number(it->coverSize) + '\t' +
                (it->scaled ? "scaled" : "original") + '\n';
    QStringList warnings; // a record lost in a crash leaves copies the next run takes for the user's
    return writeWholeFile(path, data, true, warnings, reason);
}

// The picture as copy copies it.
QByteArray fitted(const ArtCopy& copy, const QByteArray& picture, QString& problem)
{
    // copy.covers may be null; the picture is then fitted directly, for the same cover size. A
    // problem does not stop copyArt, which turns it into a warning and writes the bytes returned.
    return copy.covers ? copy.covers->fit(picture, copy.coverSize, problem)
                       : fitCover(picture, copy.coverSize, problem);
}

// The previous digest counts as well because copyArt writes the record before the picture: after a
// stop between the two, the old bytes still stand under an entry that already names the new ones.
bool isOurCopy(const QString& path, const RecordEntry& entry)
{
    const QString digest = digestOf(path);
    return !digest.isEmpty() && (digest == entry.digest || digest == entry.previousDigest);
}

// Whether the picture at target, of this user's, is byte for byte what copying source would make:
// a copy whose record was lost.
bool isLostCopy(const QString& target, const QString& source, const ArtCopy& art)
{
    QString problem;
    const GuardedRead original = readGuardedFile(source, MaxPictureSize, FileTrust::Regular);
    if (!isTrustedFile(target, FileTrust::Owned, problem) || original.outcome != GuardedRead::Outcome::Read)
        return false;
    const GuardedRead copy = readGuardedFile(target, MaxPictureSize, FileTrust::Owned);
    // The plain comparison comes first, so the picture is fitted only when the target is not the
    // source byte for byte.
    return copy.outcome == GuardedRead::Outcome::Read &&
           (copy.data == original.data || copy.data == fitted(art, original.data, problem));
}

// Whether a copy made for the cover size of entry is right for coverSize too: that size, or an
// original that fit it and so fits any larger one or none.
bool madeFor(const RecordEntry& entry, int coverSize)
{
    // An unscaled copy made for 500 also serves 800 or no limit (0), but not 300, where it might
    // have to shrink. A scaled copy made for 500 serves 500 alone, since a larger size could keep
    // more of the picture. An unscaled copy made for 0 was not measured against a limit, so 500
    // calls for a new look.
    return entry.coverSize == coverSize ||
           (!entry.scaled && entry.coverSize > 0 && (coverSize <= 0 || coverSize >= entry.coverSize));
}

// The pictures of a source folder, by name.
QStringList artIn(const QString& folder)
{
    QStringList names;
    std::error_code error;
    for (auto entry = fs::directory_iterator(toFilesystemPath(folder), error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const QString name = fromFilesystemPath(entry->path().filename());
        // This test follows a link while statFile does not, so a linked picture is listed here and
        // then has no source in planArt.
        if (isFolderPictureName(name) && entry->is_regular_file(error))
            names.append(name);
    }
    return names;
}

} // namespace

void planArt(const ArtCopy& copy, QHash<QString, QString> mirroredFolders, const QStringList& recordFolders,
             bool copyArt, QList<MirrorItem>& removals, QList<MirrorItem>& changes, QStringList& warnings)
{
    // The album folder above disc folders is mirrored for its pictures alone.
    for (const auto& [target, source] : QHash<QString, QString>(mirroredFolders).asKeyValueRange())
        if (isDiscFolder(ExtractFileName(source)) && !mirroredFolders.contains(folderOfPath(target)))
            mirroredFolders.insert(folderOfPath(target), folderOfPath(source));
    // Folders with a record are visited even when they are no longer mirrored, so that their
    // copies can be removed. The mirrored ones join them only when pictures are to be copied.
    QSet<QString> folders(recordFolders.cbegin(), recordFolders.cend());
    if (copyArt)
        for (auto it = mirroredFolders.cbegin(); it != mirroredFolders.cend(); ++it)
            folders.insert(it.key());
    for (const QString& folder : folders) {
        const bool mirrored = mirroredFolders.contains(folder);
        if (!copyArt && mirrored)
            continue; // its pictures stay as they are
        const Record record = readRecord(copy, folder, warnings);
        const QString sourceFolder = mirroredFolders.value(folder);
        // Both sides are needed: a picture new in the source has no entry yet, and a recorded one
        // may have lost its source. For a folder no longer mirrored the record alone supplies the
        // names, and each of them ends as a removal.
        QStringList names = mirrored ? artIn(sourceFolder) : QStringList();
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
            // Without an entry there is no copy to take away, so such a name passes without an
            // item.
            if (!source) {
                if (recorded) {
                    item.action = MirrorAction::RemoveArt;
                    removals.append(item);
                }
                continue;
            }
            item.source = joinPath(sourceFolder, name);
            const auto existing = statFile(target);
            std::error_code error;
            // An empty existing can also mean a link or a folder at the target; only not_found
            // shows that the name is free. replace stays unset, so a file that turns up there
            // before copyArt runs is not overwritten.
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
                // Reached when a link, a folder or the like stands at the target, or a file
                // without an entry whose content is not that of a copy.
                item.action = MirrorAction::Fail;
                item.reason = tr("A picture that Quenby did not copy here stands at %1; it is left as it is.")
                                  .arg(target);
                changes.append(item);
            } else if (entry->sourceSize == source->size && entry->sourceModified == source->modified &&
                       existing->size == entry->copySize && madeFor(*entry, copy.coverSize)) {
                // Settled by sizes, time and cover size, without reading either picture. The
                // branch before this one took the cases without a file or an entry, so both can be
                // used from here on.
                continue; // unchanged
            } else if (isOurCopy(target, *entry)) {
                // The source, the cover size or the size of the copy differs, but the bytes at the
                // target still match a recorded digest, so replacing them loses nothing of the
                // user's.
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

bool copyArt(const MirrorItem& item, const ArtCopy& copy, QStringList& warnings, QString& reason)
{
    const QString folder = folderOfPath(item.target);
    const QString name = ExtractFileName(item.target);
    // Taken before the content is read: if the source changes in between, the record keeps the
    // older time, and the next plan sees a difference and copies again. The other way round, a new
    // time could be recorded for old bytes.
    const auto source = statFile(item.source);
    const GuardedRead read = readGuardedFile(item.source, MaxPictureSize, FileTrust::Regular);
    if (!source || read.outcome != GuardedRead::Outcome::Read) {
        reason = read.problem.isEmpty()
                     ? tr("the picture %1 cannot be read").arg(item.source)
                     : tr("the picture %1 is not copied: %2").arg(item.source, read.problem);
        return false;
    }
    const QByteArray& original = read.data;
    QString notOurs;
    // Time has passed since the plan, so the owner of the target is asked again before it is
    // replaced.
    if (item.replace && !isTrustedFile(item.target, FileTrust::Owned, notOurs)) {
        reason = tr("%1 is left as it is: %2").arg(item.target, notOurs);
        return false;
    }
    QString problem;
    const QByteArray data = fitted(copy, original, problem);
    if (!problem.isEmpty())
        warnings.append(tr("%1 is copied as it is: %2").arg(item.source, problem));
    Record record = readRecord(copy, folder, warnings);
    RecordEntry entry = record.value(name);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    // When the digest is the same, previousDigest must survive. Say a run recorded B over A and
    // stopped before writing the picture: the retry computes B again, and clearing A here would
    // disown the file still on disk if this run stopped too.
    if (entry.digest != digest)
        entry.previousDigest = item.replace ? entry.digest : QString();
    entry.digest = digest;
    entry.sourceSize = source->size;
    entry.sourceModified = source->modified;
    entry.copySize = data.size();
    entry.coverSize = copy.coverSize;
    // Told from the bytes, so a picture that fitted handed back unchanged counts as an original,
    // which madeFor accepts for larger sizes.
    entry.scaled = data != original;
    record.insert(name, entry);
    // The && keeps the picture untouched when the record could not be written; a copy without an
    // entry would look like the user's file.
    return writeRecord(copy, folder, record, reason) &&
           writeWholeFile(item.target, data, item.replace, warnings, reason);
}

bool removeArt(const MirrorItem& item, const ArtCopy& copy, QString& reason)
{
    const QString folder = folderOfPath(item.target);
    const QString name = ExtractFileName(item.target);
    QStringList ignored; // the plan said so
    Record record = readRecord(copy, folder, ignored);
    const auto entry = record.constFind(name);
    QString notOwned;
    // A file that fails any of these tests stays where it is. Its line is dropped all the same and
    // the removal counts as done, so a picture the user has changed passes into the user's hands.
    if (entry != record.cend() && isTrustedFile(item.target, FileTrust::Owned, notOwned) &&
        isOurCopy(item.target, *entry)) {
        std::error_code error;
        fs::remove(toFilesystemPath(item.target), error);
        if (error && error != std::errc::no_such_file_or_directory) {
            // Returning before the record is written keeps the entry, so the next plan can ask for
            // the removal again.
            reason = QString::fromLocal8Bit(error.message());
            return false;
        }
    }
    record.remove(name);
    return writeRecord(copy, folder, record, reason);
}
