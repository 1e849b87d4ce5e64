/*
 * Insertion, lookup and removal all reduce the path with pathKey first; a change to one must be
 * made to the others.
 */
#include "conversion/FileAdmission/ListedPaths.h"

#include "platform/Paths/FilePath.h"

bool ListedPaths::contains(const QString& path) const
{
    return FKeys.contains(pathKey(path));
}

void ListedPaths::insert(const QString& path)
{
    FKeys.insert(pathKey(path));
}

void ListedPaths::remove(const QString& path)
{
    FKeys.remove(pathKey(path));
}

void ListedPaths::clear()
{
    FKeys.clear();
}

int ListedPaths::size() const
{
    return static_cast<int>(FKeys.size());
}
