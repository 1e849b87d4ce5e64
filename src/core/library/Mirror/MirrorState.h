#pragma once

// What the last run of a copy read, kept in DEST (StateName) so that the next run need not read it
// again: for each MP3 its marks, for each FLAC file its metadata, each under the file's identity
// (device, number, size and time) when it was read. A file whose identity is unchanged is trusted
// to be unchanged, as rsync trusts it; any other file is read. The state is only a cache of what
// the files say: lost or damaged, it is made again from them by the next run. Nothing is removed,
// moved or replaced on its word alone: the MP3's own marks are read again at the moment of acting.
// Its paths are only ever compared with those a scan found, never opened.

#include "library/Mirror/MirrorFileSystem.h"
#include "library/Mirror/MirrorMarks.h"
#include "platform/Result/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

inline const QString StateName = QStringLiteral(".quenby-state");
// The largest state believed: about 300 bytes a file, for a library of several 100,000 files.
inline constexpr std::int64_t MaxStateSize = std::int64_t{256} << 20;

// "device:number:size:time"
QString identityKey(const FileIdentity& identity);

struct MirrorState
{
    struct Mp3
    {
        QString identity;
        Mp3Mark mark;

        bool operator==(const Mp3&) const = default;
    };
    struct Source
    {
        QString identity;
        SourceFacts facts;

        bool operator==(const Source&) const = default;
    };
    QHash<QString, Mp3> mp3s;       // by the MP3's path
    QHash<QString, Source> sources; // by the FLAC file's path

    bool operator==(const MirrorState&) const = default;
};

// The state of the copy copyId in destination; empty when there is none, one of another copy, or
// one not believed (a warning says why: see readOwnRecord).
MirrorState readMirrorState(const QString& destination, const QString& copyId, QStringList& warnings);

// Writes state whole (or leaves the old one); a run whose state equals the one it read need not
// call it. A state that cannot be written only makes the next run read more; it fails, with the
// reason, then.
Result<> writeMirrorState(const QString& destination, const QString& copyId, const MirrorState& state);
