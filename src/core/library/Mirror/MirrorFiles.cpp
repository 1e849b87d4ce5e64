/*
 * Writes, removes and reads single files of a copy, and turns what the system says into a Result,
 * a warning or an empty optional. New content goes from writeWholeFile into a temporary file and
 * on to publishOutput, the step that makes it visible under its name. isPathBelow judges a path by
 * its text alone, without asking the disk.
 */
#include "library/Mirror/MirrorFiles.h"

#include "platform/Paths/FilePath.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <utility>

Result<> publishOutput(TemporaryOutput& output, const Path& target, bool replace, QStringList& warnings)
{
    // Flushed before it gets its name, so that a crash does not leave the name on content that
    // never reached the disk.
    if (Result<> flushed = output.flush(); !flushed)
        return flushed;
    const Result<Publication> published = output.publish(target, replace);
    if (!published)
        return published.failure();
    if (published->outcome == PublishOutcome::NameTaken)
        return Failure{
            QCoreApplication::translate("Mirror", "a file appeared at %1 meanwhile; it is left as it is")
                .arg(target.text())};
    // The file already has its name here, so this is a warning and not a failure.
    if (!published->folderWarning.isEmpty())
        warnings.append(published->folderWarning);
    return {};
}

Result<> writeWholeFile(const Path& path, const QByteArray& data, bool replace, QStringList& warnings)
{
    const Result<std::unique_ptr<TemporaryOutput>> created = createTemporaryOutput(path.folder());
    if (!created)
        return created.failure();
    TemporaryOutput& output = **created;
    // Done while the file still has its temporary name and holds no data, so it does not appear at
    // path with other permissions.
    keepWritableByOwner(output.descriptor());
    QFile file;
    // DontCloseHandle leaves the descriptor to output, which publishOutput still needs; QFile's
    // own buffer is flushed here, or the end of the data could be missing.
    if (!file.open(output.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        file.write(data) != data.size() || !file.flush())
        return Failure{QCoreApplication::translate("Mirror", "%1 cannot be written").arg(path.text())};
    file.close();
    return publishOutput(output, path, replace, warnings);
}

Result<> removeFileIfPresent(const Path& path)
{
    std::error_code error;
    std::filesystem::remove(path.native(), error);
    if (error && error != std::errc::no_such_file_or_directory)
        return Failure{QString::fromLocal8Bit(error.message())};
    return {};
}

std::optional<QByteArray> readOwnRecord(const Path& path, std::int64_t maxSize, QStringList& warnings)
{
    GuardedRead read = readGuardedFile(path.text(), maxSize, FileTrust::Record);
    switch (read.outcome) {
    case GuardedRead::Outcome::Read:
        return std::move(read.data);
    case GuardedRead::Outcome::Refused:
        warnings.append(QCoreApplication::translate("Mirror",
                                                    "%1 is ignored (%2); what it said is read again "
                                                    "from the copy's files")
                            .arg(path.text(), read.problem));
        break;
    case GuardedRead::Outcome::Missing:
        break;
    }
    return std::nullopt;
}

bool isPathBelow(const QString& relative)
{
    // A null character would end the path early in a system call.
    if (relative.isEmpty() || relative.contains(QChar(0)))
        return false;
    const QStringList parts = relative.split(u'/');
    // "a//b", "/a" and "a/" each yield an empty part, so one test refuses doubled, leading and
    // trailing slashes; "Music/../x" fails at its second part.
    for (const QString& part : parts)
        if (part.isEmpty() || part == u'.' || part == QStringLiteral("..") ||
            std::any_of(part.cbegin(), part.cend(), IsPathDelimiter))
            return false;
    return true;
}
