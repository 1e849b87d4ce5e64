#include "ListedPaths.h"

#include <windows.h>

// The system's locale-aware lower-casing, the comparison Windows applies to file names here; the
// volume's own case rules are not asked.
QString PathKey(const QString& Path)
{
    QString key = Path;
    if (!key.isEmpty())
        CharLowerBuffW(reinterpret_cast<LPWSTR>(key.data()), static_cast<DWORD>(key.size()));
    return key;
}
