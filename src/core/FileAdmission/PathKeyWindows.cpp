#include "ListedPaths.h"

#include <windows.h>

// "/" and "\" name the same delimiter, and letters compare by the system's locale-aware
// lower-casing, the comparison Windows applies to file names here; the volume's own case rules are
// not asked.
QString PathKey(const QString& Path)
{
    QString key = Path;
    key.replace(u'/', u'\\');
    if (!key.isEmpty())
        CharLowerBuffW(reinterpret_cast<LPWSTR>(key.data()), static_cast<DWORD>(key.size()));
    return key;
}
