#include "ItemPath.h"

#include <algorithm>

qsizetype FolderPartLength(const QString& Path)
{
    // Windows takes "/" as a delimiter as well as "\".
    return std::max({Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'), Path.lastIndexOf(u':')}) + 1;
}
