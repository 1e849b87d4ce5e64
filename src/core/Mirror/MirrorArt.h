#pragma once

// Folder pictures (cover.jpg, folder.jpg, front.jpg, front.png) next to the FLAC files, copied into
// the mirrored folders and kept in step. Which copies Quenby made is written in a small hidden
// record in each mirrored folder (ArtRecordName: one line per picture, its name, the digest of
// what was copied and the original's size and time); only a file whose content is such a copy is
// ever replaced or removed.

#include "Mirror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

inline const QString ArtRecordName = QStringLiteral(".quenby-art");

// Adds the items that bring the pictures of mirroredFolders (DEST folder -> its source folder) and
// of the DEST folders with a record (recordFolders) in step: removals to removals, copies and
// failures to changes.
void planArt(const QHash<QString, QString>& mirroredFolders, const QStringList& recordFolders,
             QList<MirrorItem>& removals, QList<MirrorItem>& changes);

// Applies CopyArt: the record first, then the copy, so that a stop in between leaves a copy the
// next run still knows as Quenby's.
bool copyArt(const MirrorItem& item, QString& reason);
// Applies RemoveArt: the copy, then its line in the record.
bool removeArt(const MirrorItem& item, QString& reason);
