#pragma once

// Where the copy of each source folder of a run lies in DEST, as "-r -o" lays it out: a folder
// given without a trailing delimiter below its own name (DEST/Music/Artist/...), one given with
// one (givesFolderContents) with its contents at the top of DEST (DEST/Artist/...). An MP3 records
// its source's path in that layout (QUENBY_SOURCE, "Music/Artist/01.flac" or "Artist/01.flac"),
// and so belongs to the folder whose copy holds its first part; while a folder is mirrored for its
// contents, DEST's top is that folder's, and every other MP3 of the copy there that no folder
// given by name holds is its own as well (one whose source is gone, one made in another layout).

#include "conversion/FileAdmission/SourceGathering.h"
#include "library/Mirror/MirrorPlan.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CopyLayout
{
public:
    // Empty, or why the folders cannot share DEST: two given by name are named alike.
    QString takeFolders(const QStringList& folders);
    // Empty, or why the sources gathered from the folders cannot share DEST: two folders put the
    // same name at its top (a folder's contents and another folder, or the contents of two).
    QString takeSources(const QList<GatheredSource>& sources);

    const QStringList& folders() const { return FFolders; }
    bool anyContents() const { return FContents.size() > 0; }
    // The index in folders() of the given folder whose copy holds relative (a path as the marks
    // name sources); -1 when none does.
    qsizetype ownerOf(const QString& relative);
    // The FLAC file that relative names below folders()[owner], spelled as the gathering spells it.
    QString sourcePath(const QString& relative, qsizetype owner) const;
    // The index of the given folder that source was found through; -1 for none.
    qsizetype folderOf(const GatheredSource& source) const { return FIndex.value(source.folder, -1); }

private:
    // copyFolderKey of the first part of relative paths, made once per name: a library's
    // thousands of paths share a few.
    const QString& topKey(const QString& relative);

    QStringList FFolders;
    QList<qsizetype> FContents;        // the folders given for their contents
    QHash<QString, qsizetype> FIndex;  // a folder as given -> its index
    QHash<QString, qsizetype> FOwners; // the key of a name at DEST's top -> the folder that puts it there
    QHash<QString, QString> FTopNames; // that key -> the name, as the refusals show it
    QHash<QString, QString> FTopKeys;
};
