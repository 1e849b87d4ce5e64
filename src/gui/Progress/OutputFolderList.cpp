/*
 * Normalises each folder, then lists it unless its key is known.
 */
#include "OutputFolderList.h"

#include "platform/Paths/FilePath.h"

#include <QDir>

void OutputFolderList::add(const QString& folder)
{
    // cleanPath drops a trailing slash, so the delimiter goes on last.
    const QString absolute = IncludeTrailingPathDelimiter(QDir::cleanPath(absoluteFilePath(folder)));
    const QString key = pathKey(absolute);
    if (FKeys.contains(key))
        return;
    FKeys.insert(key);
    FFolders.append(absolute);
}
