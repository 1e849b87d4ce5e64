#pragma once

#include <QSet>
#include <QString>

// The set of paths in the list of files to convert, compared by PathKey: one file under several
// spellings is one entry; exactly on Linux, where "a.flac" and "A.flac" are two files; ignoring case
// on Windows. The list
// asks it whether a path is already listed instead of scanning every item, so adding a folder of
// thousands of files stays fast.
class ListedPaths
{
public:
    bool contains(const QString& path) const;
    void insert(const QString& path);
    void remove(const QString& path);
    void clear();
    int size() const;

private:
    QSet<QString> FKeys;
};
