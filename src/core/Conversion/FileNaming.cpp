#include "FileNaming.h"

#include "FilePath.h"
#include "NativePath.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <system_error>

namespace {

// Index of the dot that begins the extension of the last path component, or -1.
qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= fileName.size() - ExtractFileName(fileName).size() ? dot : -1;
}

} // namespace

QString replaceExtension(const QString& fileName, const QString& extension)
{
    const qsizetype dot = extensionDot(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString MakeNumberedFileName(const QString& fileName, int number)
{
    const QString numbered = QStringLiteral(" (%1)").arg(number);
    const qsizetype dot = extensionDot(fileName);
    if (dot < 0)
        return fileName + numbered;
    return fileName.left(dot) + numbered + fileName.mid(dot);
}

QString MakeUniqueFileName(const QString& fileName)
{
    QString candidate = fileName;
    for (int counter = 1; fileNameTaken(candidate);)
        candidate = MakeNumberedFileName(fileName, ++counter);
    return candidate;
}

bool fileNameTaken(const QString& path)
{
    // The entry itself, by the name's own bytes (a folder whose name is not valid UTF-8 too);
    // a link counts wherever it points.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(toFilesystemPath(path), error);
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

bool createOutputFolder(const QString& folder, QString& reason)
{
    const std::filesystem::path systemFolder = toFilesystemPath(folder);
    std::error_code error;
    if (std::filesystem::is_directory(systemFolder, error))
        return true;
    std::filesystem::create_directories(systemFolder, error);
    if (!error && std::filesystem::is_directory(systemFolder, error))
        return true;
    const bool inTheWay = !error || error == std::errc::file_exists || error == std::errc::not_a_directory;
    const QString cause = inTheWay ? QCoreApplication::translate("FileNaming", "a file is in the way")
                                   : QString::fromLocal8Bit(error.message());
    reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), cause);
    return false;
}

qint64 GetFileSizeByPath(const QString& path)
{
    const std::filesystem::path systemPath = toFilesystemPath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(systemPath, error))
        return 0;
    const auto size = std::filesystem::file_size(systemPath, error);
    return error ? 0 : static_cast<qint64>(size);
}
