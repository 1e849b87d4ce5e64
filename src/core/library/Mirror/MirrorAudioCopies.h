#pragma once

// The library's lossy audio files (MP3, AAC in .m4a, Ogg Vorbis, Opus: isLossyAudioFileName) in
// the copy: each is copied byte for byte, never encoded again, under the name a batch gives it
// (its own extension, fitted and numbered with the MP3s), and kept in step. A copied file must
// stay as it was, so it carries no marks: the folder's record of its copies (MirrorCopyRecord.h)
// names it, with its original's path in the copy's layout, size and time and the digest of what
// was copied. An original whose size or time changed is copied again over Quenby's own copy; the
// copy of one gone goes; one moved or renamed is copied anew at its new place and its old copy
// removed. Only a file whose content is still the copy made is ever replaced or removed.

#include "library/Mirror/MirrorPlan.h"
#include "platform/Result/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct AudioCopyWanted
{
    QString source;   // the lossy file
    QString relative; // its path in the copy's layout
    QString target;   // its copy, named as a batch names it
};

// Adds the items that bring the copies in step: of wanted, and of the entries of the records of
// recordFolders (the DEST folders with one) that no wanted copy is. A recorded copy goes only when
// gone(relative) says that its original is gone (or left out), not merely unseen, and only while
// it is the copy made. Removals go to
// removals; copies, unchanged copies and failures to changes; what a record says that is not
// believed to warnings.
void planAudioCopies(const QString& copyId, const QString& destination, const QList<AudioCopyWanted>& wanted,
                     const QStringList& recordFolders, const std::function<bool(const QString&)>& gone,
                     QList<MirrorItem>& removals, QList<MirrorItem>& changes, QStringList& warnings);

// Applies CopyAudio: the file is copied into a temporary file beside the target, the record then
// names it, and it is published, so that a stop at any point leaves a copy the next run still
// knows as Quenby's or none. The folder exists.
Result<> copyAudio(const MirrorItem& item, const QString& copyId, const QString& destination,
                   QStringList& warnings);
// Applies RemoveAudio: the copy, while it is the one made, then its line in the record.
Result<> removeAudio(const MirrorItem& item, const QString& copyId, const QString& destination);
