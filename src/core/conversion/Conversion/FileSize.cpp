/*
 * Asks for a regular file's size without throwing; a folder, a missing file or a failed query
 * gives 0, as an empty file does.
 */
#include "conversion/Conversion/FileSize.h"

#include "platform/Paths/NativePath.h"

#include <QString>

#include <filesystem>
#include <system_error>

qint64 GetFileSizeByPath(const QString& path)
{
    const std::filesystem::path systemPath = toFilesystemPath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(systemPath, error))
        return 0;
    const auto size = std::filesystem::file_size(systemPath, error);
    return error ? 0 : static_cast<qint64>(size);
}
