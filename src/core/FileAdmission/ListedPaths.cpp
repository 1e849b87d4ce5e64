/*
 * Adds, finds and removes paths by their PathKey rather than their spelling, so spellings that
 * share a key stand for each other.
 */
#include "ListedPaths.h"

#include "FilePath.h"

bool ListedPaths::contains(const QString& Path) const
{
    return FKeys.contains(PathKey(Path));
}

void ListedPaths::insert(const QString& Path)
{
    FKeys.insert(PathKey(Path));
}

void ListedPaths::remove(const QString& Path)
{
    FKeys.remove(PathKey(Path));
}

void ListedPaths::clear()
{
    FKeys.clear();
}

int ListedPaths::size() const
{
    return static_cast<int>(FKeys.size());
}
