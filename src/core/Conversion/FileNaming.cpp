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

QString ReplaceExtension(const QString& FileName, const QString& Extension)
{
    const qsizetype dot = extensionDot(FileName);
    return (dot < 0 ? FileName : FileName.left(dot)) + Extension;
}

QString MakeNumberedFileName(const QString& FileName, int Number)
{
    const QString numbered = QStringLiteral(" (%1)").arg(Number);
    const qsizetype dot = extensionDot(FileName);
    if (dot < 0)
        return FileName + numbered;
    return FileName.left(dot) + numbered + FileName.mid(dot);
}

QString MakeUniqueFileName(const QString& FileName)
{
    QString candidate = FileName;
    for (int counter = 1; FileNameTaken(candidate);)
        candidate = MakeNumberedFileName(FileName, ++counter);
    return candidate;
}

bool FileNameTaken(const QString& Path)
{
    // The entry itself, by the name's own bytes (a folder whose name is not valid UTF-8 too);
    // a link counts wherever it points.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(toFilesystemPath(Path), error);
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

bool CreateOutputFolder(const QString& Folder, QString& Reason)
{
    const std::filesystem::path folder = toFilesystemPath(Folder);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    if (!error && std::filesystem::is_directory(folder, error))
        return true;
    const bool inTheWay = !error || error == std::errc::file_exists || error == std::errc::not_a_directory;
    const QString cause = inTheWay ? QCoreApplication::translate("FileNaming", "a file is in the way")
                                   : QString::fromLocal8Bit(error.message());
    Reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Folder), cause);
    return false;
}

qint64 GetFileSizeByPath(const QString& Path)
{
    const std::filesystem::path path = toFilesystemPath(Path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<qint64>(size);
}
