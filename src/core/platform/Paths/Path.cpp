/*
 * Gives Path its conversions, parts and comparison key by passing its text to the functions of
 * NativePath.h and FilePath.h; each result is a new value, and the object itself stays unchanged.
 */
#include "platform/Paths/Path.h"

#include "platform/Paths/NativePath.h"

#include <QDir>

Path Path::fromNative(const std::filesystem::path& path)
{
    return Path(fromFilesystemPath(path));
}

std::filesystem::path Path::native() const
{
    return toFilesystemPath(FText);
}

QString Path::shown() const
{
    return QDir::toNativeSeparators(FText);
}

Path Path::folder() const
{
    return Path(folderOfPath(FText));
}

Path Path::operator/(const QString& name) const
{
    return Path(joinPath(FText, name));
}

QString Path::below(const Path& folder) const
{
    return pathBelow(FText, folder.FText);
}

QString Path::key() const
{
    return pathKey(FText);
}
