#include "library/Mirror/MirrorFiles.h"

#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <string>
#include <utility>

QString withoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && IsPathDelimiter(folder.back()))
        folder.chop(1);
    return folder;
}

QString folderOfPath(const QString& path)
{
    return withoutTrailingDelimiter(ExtractFilePath(path));
}

QString pathBelow(const QString& path, const QString& folder)
{
    const QString prefix =
        withSlashDelimiters(IncludeTrailingPathDelimiter(withoutTrailingDelimiter(folder)));
    const QString slashed = withSlashDelimiters(path);
    return slashed.startsWith(prefix) ? slashed.mid(prefix.size()) : QString();
}

bool publishOutput(TemporaryOutput& output, const QString& target, bool replace, QStringList& warnings,
                   QString& reason)
{
    std::string why;
    if (!output.flush(why)) {
        reason = QString::fromStdString(why);
        return false;
    }
    std::string folderWarning;
    switch (output.publish(toFilesystemPath(target), replace, why, folderWarning)) {
    case PublishOutcome::Published:
        // In the words a conversion uses for it.
        if (!folderWarning.empty())
            warnings.append(
                QCoreApplication::translate("ConversionError",
                                            "The folder could not be flushed to the disk (%1); the file's "
                                            "name may be lost if the system stops now.")
                    .arg(QString::fromStdString(folderWarning)));
        return true;
    case PublishOutcome::NameTaken:
        reason = QCoreApplication::translate("Mirror", "a file appeared at %1 meanwhile; it is left as it is")
                     .arg(target);
        return false;
    case PublishOutcome::Failed:
        break;
    }
    reason = QString::fromStdString(why);
    return false;
}

bool writeWholeFile(const QString& path, const QByteArray& data, bool replace, QStringList& warnings,
                    QString& reason)
{
    std::string why;
    const auto output = createTemporaryOutput(toFilesystemPath(folderOfPath(path)), why);
    if (output)
        keepWritableByOwner(output->descriptor());
    QFile file;
    if (!output || !file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        file.write(data) != data.size() || !file.flush()) {
        reason = why.empty() ? QCoreApplication::translate("Mirror", "%1 cannot be written").arg(path)
                             : QString::fromStdString(why);
        return false;
    }
    file.close();
    return publishOutput(*output, path, replace, warnings, reason);
}

std::optional<QByteArray> readOwnRecord(const QString& path, std::int64_t maxSize, QStringList& warnings)
{
    GuardedRead read = readGuardedFile(path, maxSize, FileTrust::Record);
    switch (read.outcome) {
    case GuardedRead::Outcome::Read:
        return std::move(read.data);
    case GuardedRead::Outcome::Refused:
        warnings.append(QCoreApplication::translate("Mirror",
                                                    "%1 is ignored (%2); what it said is read again "
                                                    "from the copy's files")
                            .arg(path, read.problem));
        break;
    case GuardedRead::Outcome::Missing:
        break;
    }
    return std::nullopt;
}

bool isPathBelow(const QString& relative)
{
    if (relative.isEmpty() || relative.contains(QChar(0)))
        return false;
    const QStringList parts = relative.split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u'.' || part == QStringLiteral("..") ||
            std::any_of(part.cbegin(), part.cend(), IsPathDelimiter))
            return false;
    return true;
}
