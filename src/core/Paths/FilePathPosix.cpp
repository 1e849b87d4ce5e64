#include "FilePath.h"

#include <QDir>

// Backslashes and colons are ordinary characters of Linux file names.
bool IsPathDelimiter(QChar C)
{
    return C == u'/';
}

QChar PreferredPathDelimiter()
{
    return u'/';
}

QString absoluteFilePath(const QString& Path)
{
    if (Path.startsWith(u'/'))
        return Path;
    return JoinPath(QDir::currentPath(), Path);
}

// Linux file names are case-sensitive: only the spelling is cleaned.
QString PathKey(const QString& Path)
{
    return QDir::cleanPath(absoluteFilePath(Path));
}

QString ExpandHomeFolder(const QString& Path)
{
    if (Path == u'~')
        return QDir::homePath();
    if (Path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + Path.mid(1);
    return Path;
}
