#pragma once

// Playlists (.m3u, .m3u8) of the sources, written into the copy (quenby-cli with an output folder)
// with each entry pointing at the MP3 that stands for its FLAC file. A copy is marked as Quenby's
// by a comment line: a plain run's names the source playlist it was made from, the kept-in-step
// copy's names the copy and the playlist's own place in it, as its MP3s do. Only a file so marked
// is ever replaced or removed; a playlist of the user's at the place is left as it is.

#include "conversion/Batch/BatchPlan.h"
#include "conversion/FileAdmission/SourceGathering.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Which MP3 stands for each FLAC file of a run. An entry is found by its path, and when that is
// no source's, by the file's identity, so that it reaches its FLAC file under any spelling
// (through a link, another folder's path); the identities are read only then.
class PlaylistTargets
{
public:
    // A FLAC file of the run's sources, whether or not it gets an MP3.
    void addSource(const QString& flac);
    // The MP3 that now stands for flac, made or kept by the run.
    void addMp3(const QString& flac, const QString& mp3);
    // The absolute path of the MP3 for the FLAC file at path; empty, with problem saying why, when
    // there is none.
    QString mp3For(const QString& path, QString& problem) const;

private:
    QHash<QString, QString> FMp3s; // by the source's clean absolute path
    QSet<QString> FSources;
    mutable QHash<QString, QString> FMp3sByIdentity; // made on the first entry not found by its path
    mutable QSet<QString> FSourcesByIdentity;
    mutable bool FIdentitiesRead = false;
};

struct PlaylistCopying
{
    OutputChoice output; // never the same folder: the source playlist holds that name
    NameRules names;
    bool mirror = false; // the kept-in-step copy, whose identity is copyId (empty before its first run)
    QString copyId;
    bool dryRun = false;
};

enum class PlaylistOutcome
{
    Written,   // made, or Quenby's own earlier copy replaced (in a dry run: would be)
    Unchanged, // the copy there is what would be written
    Kept,      // a file that is not Quenby's copy stands at the place; it is left as it is
    Failed,
    Removed, // a copy whose source playlist is gone (in a dry run: would be)
};

struct PlaylistResult
{
    QString source;
    QString target;
    PlaylistOutcome outcome = PlaylistOutcome::Failed;
    QString reason;       // Kept, Failed
    QStringList warnings; // entries left out; a playlist copied as it is
};

// Where playlist's copy goes.
QString playlistTarget(const GatheredSource& playlist, const PlaylistCopying& copying);

// Writes playlist's copy, whole or not at all, its entries rewritten by targets: every entry that
// names a file, relative or absolute, becomes the MP3's path relative to the copy's folder, so
// that the copy works wherever it is mounted; a URL stays as it is. A playlist that is not text in
// its encoding is copied as it is, with a warning.
PlaylistResult copyPlaylist(const GatheredSource& playlist, const PlaylistTargets& targets,
                            const PlaylistCopying& copying);

// The kept-in-step copy: removes the playlists among inCopy (found in it) that this copy wrote at
// their place and that none of playlists, the source playlists, has there any more.
QList<PlaylistResult> removeStalePlaylists(const QStringList& inCopy, const QList<GatheredSource>& playlists,
                                           const PlaylistCopying& copying);
