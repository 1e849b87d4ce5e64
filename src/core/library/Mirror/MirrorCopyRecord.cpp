/*
 * Stores a folder's record as lines of tab-separated fields and tests files on disk against its
 * entries. Reading accepts a record only if its first line matches the place asked for, then
 * checks each entry before taking it in. Writing replaces the whole file under the current name
 * and then removes the one under the legacy name. statFile and holdsRecordedCopy supply the two
 * comparisons made with an entry: a quick one by size and time, and one by content digest.
 */
#include "library/Mirror/MirrorCopyRecord.h"

#include "conversion/Conversion/FileCopy.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"
#include "tags/Covers/FolderCover.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

// The record's first line: this copy and this folder, so that a record moved, copied or brought
// from another copy claims nothing.
QByteArray recordHeader(const CopyRecordPlace& place)
{
    // The folder must be the destination or lie below it, spelled the same way. With /mnt/copy as
    // destination, 10 characters are cut, so /mnt/copy/Rock/A gives Rock/A and the destination
    // itself gives an empty path.
    const QString relative = place.folder.mid(IncludeTrailingPathDelimiter(place.destination).size());
    return "copy\t" + place.copyId.toLatin1() + '\t' + encodeFileName(relative).toPercentEncoding("/");
}

// Names are written as the system's bytes, percent-encoded, so that no name breaks a line (the
// pictures' names, written plain before, read the same).
QByteArray encodedName(const QString& name)
{
    // A tab becomes %09 and a percent sign %25, so decodedName gets the exact bytes back; slashes
    // stay readable.
    return encodeFileName(name).toPercentEncoding("/");
}

QString decodedName(const QByteArray& field)
{
    return decodeFileName(QByteArray::fromPercentEncoding(field));
}

// Whether an entry names a file of the folder itself that the copy copies there.
bool believable(const QString& name, const CopyRecordEntry& entry)
{
    if (isFolderPictureName(name))
        return entry.source.isEmpty();
    // A slash in the name would lead out of the folder, as in ../x.mp3. Requiring a source here
    // and none for pictures is what lets readers tell the two kinds apart by that field.
    return isLossyAudioFileName(name) && isPathBelow(name) && !name.contains(u'/') &&
           isPathBelow(entry.source) && isLossyAudioFileName(entry.source);
}

} // namespace

CopyRecord readCopyRecord(const CopyRecordPlace& place, QStringList& warnings)
{
    CopyRecord record;
    QString path = joinPath(place.folder, CopyRecordName);
    std::error_code error;
    // The legacy name is tried only when nothing at all stands at the current one, so an older
    // record never overrides a newer one.
    if (fs::symlink_status(toFilesystemPath(path), error).type() == fs::file_type::not_found)
        path = joinPath(place.folder, LegacyRecordName);
    const std::optional<QByteArray> data = readOwnRecord(Path(path), MaxRecordSize, warnings);
    if (place.copyId.isEmpty() || !data)
        return record;
    const QList<QByteArray> lines = data->split('\n');
    // Splitting empty data still gives one empty line, so first() is valid even for an empty file.
    if (lines.first() != recordHeader(place))
        return record;
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        // The empty piece after the final line break is skipped here as well.
        if (fields.size() < 5)
            continue;
        // Records written before covers were fitted end with the original's time: their copies are
        // the originals byte for byte.
        const qint64 sourceSize = fields[3].toLongLong();
        const QString name = decodedName(fields[0]);
        // A line of five fields with size 5000 gets copySize 5000, no cover size, not scaled and
        // no source. A number that does not parse reads as 0.
        const CopyRecordEntry entry{QString::fromLatin1(fields[1]),
                                    QString::fromLatin1(fields[2]),
                                    sourceSize,
                                    fields[4].toLongLong(),
                                    fields.size() > 5 ? fields[5].toLongLong() : sourceSize,
                                    fields.size() > 6 ? fields[6].toInt() : 0,
                                    fields.size() > 7 && fields[7] == "scaled",
                                    fields.size() > 8 ? decodedName(fields[8]) : QString()};
        if (!believable(name, entry)) {
            warnings.append(
                tr("%1 names %2, which is not a file that Quenby copies into its folder; it is ignored")
                    .arg(path, name));
            continue;
        }
        // If a name appears twice, the later line wins.
        record.insert(name, entry);
    }
    return record;
}

Result<> writeCopyRecord(const CopyRecordPlace& place, const CopyRecord& record)
{
    const Path folder(place.folder);
    const Path legacy = folder / LegacyRecordName;
    if (record.isEmpty()) {
        // Both names must go: a legacy record left behind would be read next time and bring its
        // old entries back.
        const Result<> removed = removeFileIfPresent(folder / CopyRecordName);
        return removed ? removeFileIfPresent(legacy) : removed;
    }
    QByteArray data = recordHeader(place) + '\n';
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        data += encodedName(it.key()) + '\t' + it->digest.toLatin1() + '\t' + it->previousDigest.toLatin1() +
                '\t' + QByteArray::number(it->sourceSize) + '\t' + QByteArray::number(it->sourceModified) +
                '\t' + QByteArray::number(it->copySize) + '\t' + QByteArray::number(it->coverSize) + '\t' +
                (it->scaled ? "scaled" : "original");
        // Only audio lines get this ninth field; a picture's line ends after eight and reads back
        // with an empty source.
        if (!it->source.isEmpty())
            data += '\t' + encodedName(it->source);
        data += '\n';
    }
    QStringList warnings; // a record lost in a crash leaves copies the next run takes for the user's
    const Result<> written = writeWholeFile(folder / CopyRecordName, data, true, warnings);
    // The legacy record goes only once the new one is written. If both remain after a stop,
    // reading prefers the current name.
    return written ? removeFileIfPresent(legacy) : written;
}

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
    // The time counts from the file clock's own epoch, which need not be 1970, so it serves only
    // for comparison with another value made here.
    return FileStat{
        static_cast<qint64>(size),
        static_cast<qint64>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count())};
}

bool holdsRecordedCopy(const QString& path, const CopyRecordEntry& entry)
{
    const QString digest = QString::fromLatin1(contentDigest(path));
    // An empty digest must match nothing, because previousDigest is empty for a copy that replaced
    // none. Without this test, a file that gave no digest would pass as a recorded copy and could
    // be replaced or removed.
    return !digest.isEmpty() && (digest == entry.digest || digest == entry.previousDigest);
}
