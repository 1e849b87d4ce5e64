/*
 * Trims paths and reads and writes whole files for the copy. writeWholeFile fills a temporary file
 * in the target's own folder and hands it to publishOutput, which flushes it and only then gives
 * it the final name.
 */
#include "MirrorFiles.h"

#include "FilePath.h"
#include "NativePath.h"

#include <QCoreApplication>
#include <QFile>

#include <fstream>
#include <iterator>
#include <string>

QString withoutTrailingDelimiter(QString folder)
{
    // Stops at one character, so that the root "/" stays, while "/a//" becomes "/a".
    while (folder.size() > 1 && IsPathDelimiter(folder.back()))
        folder.chop(1);
    return folder;
}

QString folderOfPath(const QString& path)
{
    return withoutTrailingDelimiter(ExtractFilePath(path));
}

bool publishOutput(TemporaryOutput& output, const QString& target, bool replace, QStringList& warnings,
                   QString& reason)
{
    std::string why;
    // The content must reach the disk before the name does, or a crash could leave the name on
    // incomplete data.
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
    // Shares the ending below, where why holds the cause.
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
    QFile file;
    // The descriptor stays output's: with DontCloseHandle, closing file leaves it open for the
    // flush in publishOutput. file.flush() first hands over what QFile still buffers.
    if (!output || !file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        file.write(data) != data.size() || !file.flush()) {
        reason = why.empty() ? QCoreApplication::translate("Mirror", "%1 cannot be written").arg(path)
                             : QString::fromStdString(why);
        return false;
    }
    file.close();
    return publishOutput(*output, path, replace, warnings, reason);
}

// ok tells an empty file from one that could not be opened, as both return empty data.
QByteArray readWholeFile(const QString& path, bool& ok)
{
    std::ifstream in(toFilesystemPath(path), std::ios::binary);
    ok = in.is_open();
    if (!ok)
        return {};
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !in.bad();
    return QByteArray::fromStdString(data);
}
