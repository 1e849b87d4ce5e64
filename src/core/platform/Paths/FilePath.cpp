/*
 * Splits, joins and compares paths as text, without asking the disk. What delimits comes from
 * IsPathDelimiter and preferredPathDelimiter, so the same code serves each platform. Both
 * extracting functions cut at the one place lastDelimiter finds, so their results joined give the
 * path again.
 */
#include "platform/Paths/FilePath.h"

namespace {

// Index of the last path delimiter in Path, or -1.
qsizetype lastDelimiter(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(path.at(i)))
            return i;
    return -1;
}

} // namespace

QString ExtractFilePath(const QString& path)
{
    // "/music/a.mp3" has its last delimiter at 6, so left(7) gives "/music/". With none, -1 + 1
    // gives left(0), an empty text.
    return path.left(lastDelimiter(path) + 1);
}

QString ExtractFileName(const QString& path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString withSlashDelimiters(const QString& path)
{
    if (!IsPathDelimiter(u'\\'))
        return path;
    QString result = path;
    return result.replace(u'\\', u'/');
}

QString IncludeTrailingPathDelimiter(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(preferredPathDelimiter()))
        return folder;
    return folder + preferredPathDelimiter();
}

QString joinPath(const QString& folder, const QString& name)
{
    return IncludeTrailingPathDelimiter(folder) + name;
}

QString withoutTrailingDelimiter(QString folder)
{
    // Stopping at one character keeps "/" whole, while "/music//" becomes "/music".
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
    // The prefix ends in a delimiter, so "/music2/a.mp3" does not count as below "/music".
    return slashed.startsWith(prefix) ? slashed.mid(prefix.size()) : QString();
}
