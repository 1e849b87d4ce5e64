#include "ListedPaths.h"

// Linux file names are case-sensitive: the path itself is the key.
QString PathKey(const QString& Path)
{
    return Path;
}
