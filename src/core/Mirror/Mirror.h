#pragma once

// Keeps an MP3 copy of FLAC folders in step: DEST holds one MP3 for every FLAC file below the
// source folders, laid out as "DEST/<folder's name>/<its path below the folder>.mp3", named as a
// batch names them. DEST keeps an identity of the copy (CopyIdentityName); each MP3 made here
// records that identity, its own path and what it was made from (MirrorMarks.h). A file is the
// copy's to replace, move or remove only when its marks name this copy and the very place where it
// stands: a file copied or moved by the user, one from another copy or from a plain conversion is
// never touched. A run compares the marks with the FLAC files' metadata and decides per file,
// decoding the audio only of a FLAC file that records no audio MD5, and only when it changed.

#include "BatchPlan.h"
#include "ConversionJob.h"
#include "LoudnessPlan.h"
#include "MirrorMarks.h"
#include "Mp3Tags.h"
#include "Sonvale.Types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// The source's tags and all its pictures.
inline Mp3TagOptions fullTagging()
{
    Mp3TagOptions tagging;
    tagging.sourceTags = true;
    tagging.pictures = true;
    return tagging;
}

struct MirrorSettings
{
    QStringList sourceFolders;
    QString destination;
    EncoderSettings encoder{};
    // How the MP3s are made: both engines write the same bytes, so the marks do not record which.
    EncoderEngine engine{};
    bool fullResolution{};
    NameRules names{};    // the names the copy's disk takes, fitted as a plain run fits them
    bool copyArt = false; // also keep the folder pictures (cover.jpg, folder.png, ...) in step
    // The tags each MP3 gets; the marks are added to userText. A change of form (ID3v2.3, ID3v1,
    // pictures left out) re-tags every MP3 without encoding.
    Mp3TagOptions tagging = fullTagging();
    // ReplayGain tags (applying a gain is not done here). Each MP3 keeps its measurement
    // (MeasurementFrame), from which its album's figures are made again when another file of the
    // album changes, without decoding the rest (MirrorLoudness.h).
    LoudnessSettings loudness{};
};

enum class MirrorAction
{
    Unchanged,
    Convert,   // no MP3 yet: encode
    Reconvert, // the audio or the settings changed: encode again, replacing the MP3
    Retag,     // the tags or pictures changed: copy the MP3 with new tags, replacing it
    Move,      // the FLAC file was moved or renamed: the MP3 at from goes to target, re-tagged
    Remove,    // the FLAC file is gone: remove its MP3
    CopyArt,   // copy a folder picture (replacing Quenby's own older copy when replace is set)
    RemoveArt, // remove a folder picture Quenby copied, whose original is gone
    Fail,      // reason says why; nothing is done
};

struct MirrorItem
{
    MirrorAction action = MirrorAction::Unchanged;
    QString source; // the FLAC file or picture; empty for Remove and RemoveArt
    QString target; // the MP3 or picture made, replaced or removed
    QString from;   // Move: the MP3 that moves
    QString reason; // Fail
    // CopyArt: over Quenby's own copy. Move: from is target's own file under another spelling
    // (a disk that ignores case), which the new one replaces.
    bool replace = false;
    QList<std::pair<QString, QString>> marks; // what the new MP3 records
    // Convert, Reconvert, Retag, Move, Unchanged: the source's metadata as read and its identity
    // then, kept in DEST's state (MirrorState.h) for the next run.
    SourceFacts facts;
    QString sourceIdentity;
    QString targetIdentity; // Unchanged: the MP3's, as the scan found it
};

struct MirrorPlan
{
    // Set when nothing may be done: a source folder is missing or holds no FLAC file (a disk not
    // mounted), two have the same name, or DEST and a source hold each other.
    QString refusal;
    QString copyId; // DEST's identity; empty before the first run
    // Folders of DEST where a killed run left temporary files, or an emptied folder.
    QStringList abandonedFolders;
    QStringList emptiedFolders;
    // In the order to apply them: removals, then moves, re-tags and pictures, then encodings.
    QList<MirrorItem> items;
    // The playlists below the source folders and those found in DEST below their names, kept in
    // step after the items (quenby-cli); whether a source folder could not be read, when no
    // playlist of the copy may be taken for gone.
    QList<GatheredSource> playlists;
    QStringList playlistsInCopy;
    bool sourcesUnreadable = false;
};

inline const QString CopyIdentityName = QStringLiteral(".quenby-copy");

// The identity of the copy kept in destination; empty when it has none yet.
QString readCopyIdentity(const QString& destination);
// The identity, made (at random, written whole or not at all) when destination has none yet.
// False, with the reason, when it can be neither read nor made.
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
// they emptied), and notes the folders this plan may empty, so that a run killed in between
// leaves nothing that the next one does not finish.
void prepareMirror(const MirrorPlan& plan, const MirrorSettings& settings);
// After the plan was applied (or stopped by a request, not a kill): the note goes.
void finishMirror(const MirrorSettings& settings);

// Applies an item that needs no encoder (Remove, Move, Retag, CopyArt, RemoveArt), through a
// temporary file, a check and a publish, so that a stop at any point leaves the old file or the new.
// False, with the reason, when it could not; what was left out without failing (a picture that is
// no image, a folder that could not be flushed) is added to warnings.
bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, QStringList& warnings,
                     QString& reason);

// Gives the MP3 at path new tags, made from flacPath as tagging says: a copy with the new tags,
// checked whole, replaces it at once, so that a stop at any point leaves the old file or the new.
// False, with the reason, when it could not.
bool retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
              QStringList& warnings, QString& reason);

// The conversion for Convert and Reconvert (the batch runner makes its folder).
ConversionRequest mirrorConversion(const MirrorItem& item, const MirrorSettings& settings);
