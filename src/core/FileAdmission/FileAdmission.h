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
// are left out. Sorted as a file manager sorts names (SortFileNames). A folder that cannot be read
// gives no paths. On Linux a name that is not valid UTF-8 is listed too, with its bad bytes shown
// as U+FFFD, so that it fails visibly instead of vanishing.
QStringList ListFolderFiles(const QString& Folder);
// The folders directly in Folder, as paths like those of ListFolderFiles, without hidden ones and
// sorted the same way; links to folders included.
QStringList ListSubFolders(const QString& Folder);

// Sorts Paths by their names as a file manager does: numbers by their value ("2" before "10"),
// letters without regard to case.
void SortFileNames(QStringList& Paths);
