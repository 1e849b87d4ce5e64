#include "MirrorArt.h"

#include "FilePath.h"
#include "NativePath.h"
#include "TemporaryOutput.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

using FileStatus = struct stat;

const QStringList ArtNames = {QStringLiteral("cover.jpg"), QStringLiteral("folder.jpg"),
                              QStringLiteral("front.jpg"), QStringLiteral("front.png")};

struct RecordEntry
{
    QString digest;         // of the copy made
    QString previousDigest; // of the copy it replaced, until that one is known to be gone
    qint64 sourceSize = -1;
    qint64 sourceModified = -1;
};

using Record = QHash<QString, RecordEntry>;

QString tr(const char* text)
{
    return QCoreApplication::translate("Mirror", text);
}

QString withoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && IsPathDelimiter(folder.back()))
        folder.chop(1);
    return folder;
}

struct FileStat
{
    qint64 size = -1;
    qint64 modified = -1;
};

std::optional<FileStat> statFile(const QString& path)
{
    FileStatus status{};
    if (::stat(encodeFileName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStat{static_cast<qint64>(status.st_size),
                    static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

QByteArray readAll(const QString& path, bool& ok)
{
    QByteArray data;
    ok = false;
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    QFile file;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        data = file.readAll();
        ok = file.error() == QFileDevice::NoError;
    } else {
        ::close(fd);
    }
    return data;
}

QString digestOf(const QString& path)
{
    bool ok = false;
    const QByteArray data = readAll(path, ok);
    return ok ? QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex())
              : QString();
}

Record readRecord(const QString& folder)
{
    Record record;
    bool ok = false;
    const QByteArray data = readAll(joinPath(folder, ArtRecordName), ok);
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 5)
            continue;
        record.insert(QString::fromUtf8(fields[0]),
                      {QString::fromLatin1(fields[1]), QString::fromLatin1(fields[2]), fields[3].toLongLong(),
                       fields[4].toLongLong()});
    }
    return record;
}

// Writes the record through a temporary file and a publish; an empty record is removed.
bool writeRecord(const QString& folder, const Record& record, QString& reason)
{
    const QString path = joinPath(folder, ArtRecordName);
    if (record.isEmpty()) {
        if (::unlink(encodeFileName(path).constData()) != 0 && errno != ENOENT) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }
    QByteArray data;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        data += it.key().toUtf8() + '\t' + it->digest.toLatin1() + '\t' + it->previousDigest.toLatin1() +
                '\t' + QByteArray::number(it->sourceSize) + '\t' + QByteArray::number(it->sourceModified) +
                '\n';
    std::string why;
    std::string folderWarning; // the record is published all the same
    const auto output = createTemporaryOutput(toFilesystemPath(folder), why);
    QFile file;
    if (output && file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
        file.write(data) == data.size() && file.flush() && output->flush(why) &&
        output->publish(toFilesystemPath(path), true, why, folderWarning) == PublishOutcome::Published)
        return true;
    reason =
        why.empty() ? tr("the record of copied pictures cannot be written") : QString::fromStdString(why);
    return false;
}

bool isOurCopy(const QString& path, const RecordEntry& entry)
{
    const QString digest = digestOf(path);
    return !digest.isEmpty() && (digest == entry.digest || digest == entry.previousDigest);
}

} // namespace

void planArt(const QHash<QString, QString>& mirroredFolders, const QStringList& recordFolders,
             QList<MirrorItem>& removals, QList<MirrorItem>& changes)
{
    QSet<QString> folders(recordFolders.cbegin(), recordFolders.cend());
    for (auto it = mirroredFolders.cbegin(); it != mirroredFolders.cend(); ++it)
        folders.insert(it.key());
    for (const QString& folder : folders) {
        const Record record = readRecord(folder);
        const QString sourceFolder = mirroredFolders.value(folder);
        for (const QString& name : ArtNames) {
            const QString target = joinPath(folder, name);
            const auto source =
                sourceFolder.isEmpty() ? std::nullopt : statFile(joinPath(sourceFolder, name));
            const auto entry = record.constFind(name);
            const bool recorded = entry != record.cend();
            MirrorItem item;
            item.target = target;
            if (!source) {
                if (recorded) {
                    item.action = MirrorAction::RemoveArt;
                    removals.append(item);
                }
                continue;
            }
            item.source = joinPath(sourceFolder, name);
            const auto copy = statFile(target);
            if (!copy) {
                item.action = MirrorAction::CopyArt;
                changes.append(item);
            } else if (!recorded) {
                item.action = MirrorAction::Fail;
                item.reason =
                    tr("A picture that Quenby did not copy stands at %1; it is left as it is.").arg(target);
                changes.append(item);
            } else if (entry->sourceSize == source->size && entry->sourceModified == source->modified &&
                       copy->size == source->size) {
                continue; // unchanged
            } else if (isOurCopy(target, *entry)) {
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

bool copyArt(const MirrorItem& item, QString& reason)
{
    const QString folder = withoutTrailingDelimiter(ExtractFilePath(item.target));
    const QString name = ExtractFileName(item.target);
    const auto source = statFile(item.source);
    bool ok = false;
    const QByteArray data = readAll(item.source, ok);
    if (!source || !ok) {
        reason = tr("the picture %1 cannot be read").arg(item.source);
        return false;
    }
    Record record = readRecord(folder);
    RecordEntry entry = record.value(name);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    if (entry.digest != digest)
        entry.previousDigest = item.replace ? entry.digest : QString();
    entry.digest = digest;
    entry.sourceSize = source->size;
    entry.sourceModified = source->modified;
    record.insert(name, entry);
    if (!writeRecord(folder, record, reason))
        return false;

    std::string why;
    const auto output = createTemporaryOutput(toFilesystemPath(folder), why);
    QFile file;
    if (!output || !file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        file.write(data) != data.size() || !file.flush() || !output->flush(why)) {
        reason = why.empty() ? tr("the picture cannot be written") : QString::fromStdString(why);
        return false;
    }
    std::string folderWarning; // the picture is published all the same
    switch (output->publish(toFilesystemPath(item.target), item.replace, why, folderWarning)) {
    case PublishOutcome::Published:
        return true;
    case PublishOutcome::NameTaken:
        reason = tr("a file appeared at %1 meanwhile; it is left as it is").arg(item.target);
        return false;
    case PublishOutcome::Failed:
        break;
    }
    reason = QString::fromStdString(why);
    return false;
}

bool removeArt(const MirrorItem& item, QString& reason)
{
    const QString folder = withoutTrailingDelimiter(ExtractFilePath(item.target));
    const QString name = ExtractFileName(item.target);
    Record record = readRecord(folder);
    const auto entry = record.constFind(name);
    if (entry != record.cend() && statFile(item.target) && isOurCopy(item.target, *entry) &&
        ::unlink(encodeFileName(item.target).constData()) != 0 && errno != ENOENT) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    record.remove(name);
    return writeRecord(folder, record, reason);
}
