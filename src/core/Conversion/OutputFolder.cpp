/*
 * Ensures that an output folder exists, creating missing parents too, and turns a failure into one
 * line for the user. The reason is written only when false is returned.
 */
#include "OutputFolder.h"

#include "NativePath.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <system_error>

bool createOutputFolder(const QString& folder, QString& reason)
{
    const std::filesystem::path systemFolder = toFilesystemPath(folder);
    std::error_code error;
    if (std::filesystem::is_directory(systemFolder, error))
        return true;
    std::filesystem::create_directories(systemFolder, error);
    // The folder is tested again instead of trusting the creation's return value, which is also
    // false when the folder already exists.
    if (!error && std::filesystem::is_directory(systemFolder, error))
        return true;
    const bool inTheWay = !error || error == std::errc::file_exists || error == std::errc::not_a_directory;
    const QString cause = inTheWay ? QCoreApplication::translate("FileNaming", "a file is in the way")
                                   : QString::fromLocal8Bit(error.message());
    reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), cause);
    return false;
}
