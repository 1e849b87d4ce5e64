#pragma once

// What the last run of a copy read, kept in DEST (StateName) so that the next run need not read it
// again: for each MP3 its marks, for each FLAC file its metadata, each under the file's identity
// (device, number, size and time) when it was read. A file whose identity is unchanged is trusted
// to be unchanged, as rsync trusts it; any other file is read. The state is only a cache of what
// the files say: lost or damaged, it is made again from them by the next run.

#include "MirrorFileSystem.h"
#include "MirrorMarks.h"

#include <QHash>
#include <QList>
#include <QString>

inline const QString StateName = QStringLiteral(".quenby-state");

// "device:number:size:time"
QString identityKey(const FileIdentity& identity);

struct MirrorState
{
    struct Mp3
    {
        QString identity;
        Mp3Mark mark;
    };
    struct Source
    {
        QString identity;
        SourceFacts facts;
    };
    QHash<QString, Mp3> mp3s;       // by the MP3's path
    QHash<QString, Source> sources; // by the FLAC file's path
};

// The state of the copy copyId in destination; empty when there is none, or one of another copy.
MirrorState readMirrorState(const QString& destination, const QString& copyId);

// Writes state whole (or leaves the old one); a state that cannot be written only makes the next
// run read more.
void writeMirrorState(const QString& destination, const QString& copyId, const MirrorState& state);
