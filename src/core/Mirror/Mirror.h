#pragma once

// Keeps an MP3 copy of FLAC folders in step: DEST holds one MP3 for every FLAC file below the
// source folders, laid out as "DEST/<folder's name>/<its path below the folder>.mp3", named as a
// batch names them. DEST keeps an identity of the copy (CopyIdentityName); each MP3 made here
// records that identity, its own path and what it was made from (MirrorMarks.h). A file is the
// copy's to replace, move or remove only when its marks name this copy and the very place where it
// stands: a file copied or moved by the user, one from another copy or from a plain conversion is
// never touched. A run compares the marks with the FLAC files' metadata and decides per file,
// decoding the audio only of a FLAC file that records no audio MD5, and only when it changed.

#include "MirrorPlan.h"

#include <QSet>
#include <QString>

inline const QString CopyIdentityName = QStringLiteral(".quenby-copy");

struct CopyIdentity
{
    QString id; // empty when destination has none yet
    // Set when the file there is not one this user alone can have written (another user's copy,
    // a link, no regular file): nothing may be done in destination then.
    QString refusal;
    bool holdsNone = false; // a file of this user's stands there but holds no identity
};

// The identity of the copy kept in destination.
CopyIdentity readCopyIdentity(const QString& destination);
// The identity, made (at random, written whole or not at all) when destination has none yet.
// False, with the reason, when it can be neither read nor made, or is another user's.
bool establishCopyIdentity(const QString& destination, QString& identity, QString& reason);

// The encoder options as recorded in the marks ("-V 5", "-b 320 -q 0").
QString mirrorSettingsKey(const MirrorSettings& settings);

// The record a plain conversion's MP3 carries (MarkMadeFrom): a digest of the source's absolute
// path, its audio (its stored MD5; without one, its size, time and file number), its tags and
// the request's options, tag form and loudness options. Empty when the source's metadata cannot
// be read.
QString plainConversionMark(const ConversionRequest& request);
// True when the MP3 at request's wanted name carries mark: Quenby made it from this very source,
// with these options and tags, so converting again would only make a numbered copy of it.
bool isUpToDate(const ConversionRequest& request, const QString& mark);

// Reads the FLAC files' metadata, DEST's MP3 tags and its identity, and decides. Changes nothing.
MirrorPlan planMirror(const MirrorSettings& settings);
// Once a plan made before DEST had an identity may be applied: the identity established then
// (establishCopyIdentity) goes into the plan and the marks it writes.
void adoptCopyIdentity(MirrorPlan& plan, const QString& identity);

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

// Applies an item that needs no encoder (Remove, Move, Retag, CopyArt, RemoveArt), through a
// temporary file, a check and a publish, so that a stop at any point leaves the old file or the new.
// False, with the reason, when it could not; what was left out without failing (a picture that is
// no image, a folder that could not be flushed) is added to warnings.
// An MP3 is replaced, moved or removed only when its own marks, read at that moment, still name
// copyId and its very place, and it is this user's file.
bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, const QString& copyId,
                     QStringList& warnings, QString& reason);

// Whether the MP3 at path is still this copy's (copyId) to replace, move or remove: a file of
// this user's whose own marks name the copy and this very place. What a plan or the state believed
// is not enough. False, with the reason, when it is not.
bool isStillOurs(const QString& path, const MirrorSettings& settings, const QString& copyId, QString& reason);

// Gives the MP3 at path new tags, made from flacPath as tagging says: a copy with the new tags,
// checked whole, replaces it at once, so that a stop at any point leaves the old file or the new.
// False, with the reason, when it could not.
bool retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
              QStringList& warnings, QString& reason);

// The conversion for Convert and Reconvert (the batch runner makes its folder).
ConversionRequest mirrorConversion(const MirrorItem& item, const MirrorSettings& settings);
