#pragma once

#include <QSet>
#include <QStringList>

// The folders that received converted files, in the order each was first added, each as an
// absolute path with a trailing delimiter: a folder named relative to the current folder (a file
// given so on the command line) is opened where it is, and one folder named two ways ("sub/" and
// "./sub/", or in another case on Windows) is there once, as first added.
class OutputFolderList
{
public:
    void add(const QString& folder);
    const QStringList& folders() const { return FFolders; }

private:
    QStringList FFolders;
    QSet<QString> FKeys; // pathKey of each
};
