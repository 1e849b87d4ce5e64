#include "platform/Paths/FilePath.h"

#include <QDir>

// Backslashes and colons are ordinary characters of Linux file names.
bool IsPathDelimiter(QChar c)
{
    return c == u'/';
}

QChar preferredPathDelimiter()
{
    return u'/';
}

QString absoluteFilePath(const QString& path)
{
    if (path.startsWith(u'/'))
        return path;
    return joinPath(QDir::currentPath(), path);
}

// Linux file names are case-sensitive: only the spelling is cleaned.
QString pathKey(const QString& path)
{
    return QDir::cleanPath(absoluteFilePath(path));
}

QString expandHomeFolder(const QString& path)
{
    if (path == u'~')
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}
