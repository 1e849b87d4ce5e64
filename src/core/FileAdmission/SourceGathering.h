#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One FLAC file found from the command line. relativeFolder is where it lies below the folder
// that was given, starting with that folder's own name ("Music/Artist/Album"); empty for a file
// named directly and for every file when sub-folders are not walked.
struct GatheredSource
{
    QString path;
    QString relativeFolder;
};

struct GatheredSources
{
    QList<GatheredSource> sources;
    QStringList ignored; // arguments that named no FLAC file
};

// The files that arguments name, by the same rules as the window's list: folders give the FLAC
// files directly inside them in file-manager order (and, with Recursive, those of their sub-folders
// too, each folder's files before its sub-folders, hidden folders and link loops skipped); only
// "*.flac" names are taken; one file under several spellings is taken once.
GatheredSources GatherSources(const QStringList& Arguments, bool Recursive);
