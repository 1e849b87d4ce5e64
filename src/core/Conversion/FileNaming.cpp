#include "FileNaming.h"

#include "FilePath.h"
#include "NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

// Names reach the system as its bytes (NativePath.h): a folder whose name is not valid UTF-8 is
// made and measured under that very name.

bool FileNameTaken(const QString& Path)
{
    // The entry itself, wherever a link points.
    std::error_code error;
    return std::filesystem::symlink_status(toFilesystemPath(Path), error).type() !=
           std::filesystem::file_type::not_found;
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
    const QString cause = error ? QString::fromLocal8Bit(error.message())
                                : QCoreApplication::translate("FileNaming", "a file is in the way");
    Reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Folder), cause);
    return false;
}

qint64 GetFileSizeByPath(const QString& Path)
{
    std::error_code error;
    const std::filesystem::path path = toFilesystemPath(Path);
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<qint64>(size);
}
