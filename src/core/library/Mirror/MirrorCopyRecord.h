#pragma once

// What the kept-in-step copy copied into a folder of DEST rather than made: the folder pictures
// (MirrorArt.h) and the library's lossy audio files (MirrorAudioCopies.h). A small hidden record
// in each such folder (CopyRecordName) holds the copy's identity and the folder's own path, then
// one line per copied file: its name, the digest of what was copied (and of the copy it replaced,
// until that one is known to be gone), the original's size and time, the copy's size, the cover
// size a picture was made for and whether it was scaled, and for an audio file its original's
// path in the copy's layout (MirrorLayout.h). Only a file whose content is such a copy, in a
// folder whose record names this copy and this folder, is ever replaced or removed. The record is
// outside input: a line that names anything but a picture or a lossy audio file of the folder
// itself is ignored. A folder whose record still has the name it had while only pictures were
// copied (LegacyRecordName) is read from that one until its record is written again.

#include "platform/Result/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString CopyRecordName = QStringLiteral(".quenby-copies");
inline const QString LegacyRecordName = QStringLiteral(".quenby-art");

// Whether name is that of a folder's record, under either name.
inline bool isCopyRecordName(const QString& name)
{
    return name == CopyRecordName || name == LegacyRecordName;
}

struct CopyRecordEntry
{
    QString digest;         // of the copy made
    QString previousDigest; // of the copy it replaced, until that one is known to be gone
    qint64 sourceSize = -1;
    qint64 sourceModified = -1;
    qint64 copySize = -1; // of the copy made: the original's own, or that of its scaled picture
    int coverSize = 0;    // a picture: the cover size the copy was made for; 0 for none
    bool scaled = false;  // a picture: whether the copy is a scaled picture rather than the original
    QString source;       // an audio file: its original's path in the copy's layout
};

// By the copied file's name in its folder.
using CopyRecord = QHash<QString, CopyRecordEntry>;

// Where a record is: the copy's identity, DEST and the record's folder in it.
struct CopyRecordPlace
{
    QString copyId;
    QString destination;
    QString folder;
};

// The record of the folder; empty when there is none, it names another copy or folder, or it is
// not believed (which adds a warning).
CopyRecord readCopyRecord(const CopyRecordPlace& place, QStringList& warnings);
// Writes the record whole (an empty record is removed), through the write path.
Result<> writeCopyRecord(const CopyRecordPlace& place, const CopyRecord& record);

struct FileStat
{
    qint64 size = -1;
    qint64 modified = -1;
};
// The size and time of the regular file at path (not followed); none for anything else.
std::optional<FileStat> statFile(const QString& path);

// Whether the file at path holds the copy entry records, or the one it replaced.
bool holdsRecordedCopy(const QString& path, const CopyRecordEntry& entry);
