#pragma once

// The notes a run of the copy keeps in DEST while it works, so that a run stopped at any point
// leaves nothing that the next one does not finish: the folders its removals may empty, and the
// albums whose ReplayGain figures it must bring in step. Read back as outside input.

#include "library/Mirror/MirrorPlan.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The folders a run may empty, noted before its removals and dropped after them: what a killed
// run leaves there tells the next run which empty folders are its own to remove.
inline const QString EmptiedNoteName = QStringLiteral(".quenby-emptying");
// The album folders whose ReplayGain figures a run took on, noted before its first change and
// dropped once they are in step: what a stopped run leaves there, the next one finishes.
inline const QString AlbumNoteName = QStringLiteral(".quenby-albums");

// The folders the note of copyId at name names, below DEST; a name that would lead out of it is
// ignored with a warning.
QStringList readFolderNote(const QString& destination, const QString& name, const QString& copyId,
                           QStringList& warnings);

// Before a plan is applied: removes what killed runs of this copy left (temporary files, folders
// they emptied), and notes the folders this plan may empty and, with ReplayGain, the albums whose
// figures it must bring in step (those a stopped run left, and those it changes), so that a run
// stopped in between leaves nothing that the next one does not finish.
void prepareMirror(const MirrorPlan& plan, const MirrorSettings& settings);
// The DEST folders of the albums that items change: where an MP3 is made, re-tagged, moved to or
// from, or removed.
QSet<QString> albumFoldersChangedBy(const QList<MirrorItem>& items);
// After the plan was applied (or stopped by a request, not a kill): the emptying note goes; the
// album note keeps only unfinishedAlbums, or stays whole when they are not known (null: the run
// was stopped before its albums were tagged).
void finishMirror(const MirrorPlan& plan, const MirrorSettings& settings,
                  const QSet<QString>* unfinishedAlbums);
