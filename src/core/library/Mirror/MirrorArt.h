#pragma once

// Folder pictures (cover, folder, front or albumart; jpg, jpeg or png; in any case) next to the
// FLAC files, and those of an album folder above disc folders ("CD1", "Disc 2"), copied into the
// mirrored folders and kept in step. Which copies Quenby made is written in the folder's record of
// its copies (MirrorCopyRecord.h), with the cover size each was made for and whether it was
// scaled. With a cover size, a picture larger than that on its longest side is copied scaled down
// as a baseline JPEG under its own name (CoverFit.h). Pictures are read only as regular files of
// the source folder.

#include "library/Mirror/MirrorPlan.h"
#include "platform/Result/Result.h"

class CoverCache;

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct ArtCopy
{
    QString copyId;
    QString destination;
    int coverSize = 0; // > 0: pictures larger than this on their longest side are copied scaled down
    CoverCache* covers = nullptr; // where they are scaled, when the run shares one (CoverCache.h)
};

// Adds the items that bring the pictures in step: of mirroredFolders (DEST folder -> its source
// folder) and their album folders when copyArt is set, and in any case of the DEST folders with a
// record (recordFolders) that are no longer mirrored. Removals go to removals, copies and failures
// to changes, what a record says that is not believed to warnings.
void planArt(const ArtCopy& copy, QHash<QString, QString> mirroredFolders, const QStringList& recordFolders,
             bool copyArt, QList<MirrorItem>& removals, QList<MirrorItem>& changes, QStringList& warnings);

// Applies CopyArt: the record first, then the copy, so that a stop in between leaves a copy the
// next run still knows as Quenby's. The folder exists.
Result<> copyArt(const MirrorItem& item, const ArtCopy& copy, QStringList& warnings);
// Applies RemoveArt: the copy, then its line in the record.
Result<> removeArt(const MirrorItem& item, const ArtCopy& copy);
