#pragma once

#include <QString>
#include <QStringList>

// The rules by which paths enter the list of files to convert.

// True for a name that ends in ".flac", letters in any case (the mask "*.flac").
bool IsAdmissibleFileName(const QString& FileName);

// True when Path names an existing folder; a symbolic link to a folder counts as one.
bool PathNamesFolder(const QString& Path);

// The paths of the entries directly in Folder that are not folders, each as Folder, a path
// delimiter unless Folder already ends in one, and the entry's name. Hidden and system entries
// are left out; the order is the file system's. A folder that cannot be read gives no paths.
QStringList ListFolderFiles(const QString& Folder);
