#include "ItemPath.h"

qsizetype FolderPartLength(const QString& Path)
{
    // Backslashes and colons are ordinary characters of Linux file names.
    return Path.lastIndexOf(u'/') + 1;
}
