#include "platform/Paths/FilePath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

bool IsPathDelimiter(QChar c)
{
    return c == u'\\' || c == u'/' || c == u':';
}

QChar preferredPathDelimiter()
{
    return u'\\';
}

QString absoluteFilePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The system's locale-aware lower-casing, the comparison Windows applies to file names here; the
// volume's own case rules are not asked.
QString pathKey(const QString& path)
{
    QString key = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!key.isEmpty())
        CharLowerBuffW(reinterpret_cast<LPWSTR>(key.data()), static_cast<DWORD>(key.size()));
    return key;
}

QString expandHomeFolder(const QString& path)
{
    return path;
}
