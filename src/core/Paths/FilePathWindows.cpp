#include "FilePath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

bool IsPathDelimiter(QChar C)
{
    return C == u'\\' || C == u'/' || C == u':';
}

QChar PreferredPathDelimiter()
{
    return u'\\';
}

QString absoluteFilePath(const QString& Path)
{
    return QFileInfo(Path).absoluteFilePath();
}

// The system's locale-aware lower-casing, the comparison Windows applies to file names here; the
// volume's own case rules are not asked.
QString PathKey(const QString& Path)
{
    QString key = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(Path).absoluteFilePath()));
    if (!key.isEmpty())
        CharLowerBuffW(reinterpret_cast<LPWSTR>(key.data()), static_cast<DWORD>(key.size()));
    return key;
}

QString ExpandHomeFolder(const QString& Path)
{
    return Path;
}
