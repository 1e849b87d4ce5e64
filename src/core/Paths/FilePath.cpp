/*
 * Splits a path after its last delimiter and joins a folder to a name, whatever delimiters the
 * platform functions define.
 */
#include "FilePath.h"

namespace {

// Index of the last path delimiter in Path, or -1.
qsizetype lastDelimiter(const QString& Path)
{
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(Path.at(i)))
            return i;
    return -1;
}

} // namespace

QString ExtractFilePath(const QString& Path)
{
    return Path.left(lastDelimiter(Path) + 1);
}

QString ExtractFileName(const QString& Path)
{
    return Path.mid(lastDelimiter(Path) + 1);
}

QString IncludeTrailingPathDelimiter(const QString& Folder)
{
    // An empty folder stays empty, so JoinPath("", "x") gives the relative "x" instead of a path
    // from the root.
    if (Folder.isEmpty() || Folder.endsWith(u'/') || Folder.endsWith(PreferredPathDelimiter()))
        return Folder;
    return Folder + PreferredPathDelimiter();
}

QString JoinPath(const QString& Folder, const QString& Name)
{
    return IncludeTrailingPathDelimiter(Folder) + Name;
}
