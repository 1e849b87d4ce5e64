#include "ItemPath.h"

#include <algorithm>

qsizetype FolderPartLength(const QString& Path)
{
    return std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u':')) + 1;
}
