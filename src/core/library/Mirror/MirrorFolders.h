#pragma once

// The copy's folders on the disk: the folder each source folder's copy goes under, what stands at
// a name, and the folders a removal leaves empty.

#include "library/Mirror/MirrorPlan.h"

#include <QString>

// What stands at a name, told apart for the reasons a run gives.
enum class Standing
{
    Nothing,
    Regular,
    Folder,
    Link,
    Other,
    // An empty file where a stopped run reserved the name, which the run's cleanup removes when
    // its record proves it (TemporaryOutput.h); no reason to fail the source that wants the name.
    Reservation,
};

// The reason for a file that stands where an MP3 must go and is not the copy's.
QString standingReason(const QString& path, Standing standing);
// What stands at path, not followed.
Standing standingAt(const QString& path);

// The name a source folder's copy goes under, compared as the system compares names (ignoring
// case on Windows).
QString copyFolderKey(const QString& folder);
// The folder below which a removal at target may leave folders empty: DEST/<the folder's name>
// for a target in the copy of a source folder given without a trailing delimiter, which stays
// while the folder is mirrored; else DEST (a source folder's contents at the top of the copy, the
// copy of a folder no longer mirrored).
QString topFolderOf(const QString& target, const MirrorSettings& settings);

// Whether folder holds nothing but abandoned temporary files.
bool isEmptyFolder(const QString& folder);
// Removes folder and its parents while they are empty (but for abandoned temporary files), up to
// (not including) stop.
void removeEmptyFolders(QString folder, const QString& stop);
