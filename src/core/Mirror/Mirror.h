#pragma once

// Keeps an MP3 copy of FLAC folders in step: DEST holds one MP3 for every FLAC file below the
// source folders, laid out as "DEST/<folder's name>/<its path below the folder>.mp3". Each MP3
// made here records what it was made from (MirrorMarks.h); a run compares those records with the
// FLAC files' metadata and decides per file, reading no audio. Only files that carry a mark for a
// source below one of the given folders are ever replaced, moved or removed.

#include "ConversionJob.h"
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
    TBitrateMode mode = bmVBR;
    std::int32_t value = 5;
    bool highQuality = false;
    bool copyArt = false; // also keep cover.jpg, folder.jpg, front.jpg and front.png in step
    // The tags each MP3 gets; the marks are added to userText. A change of form (ID3v2.3, ID3v1,
    // pictures left out) re-tags every MP3 without encoding.
    Mp3TagOptions tagging = fullTagging();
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
    QString source;                           // the FLAC file or picture; empty for Remove and RemoveArt
    QString target;                           // the MP3 or picture made, replaced or removed
    QString from;                             // Move: the MP3 that moves
    QString reason;                           // Fail
    bool replace = false;                     // CopyArt: over Quenby's own copy
    QList<std::pair<QString, QString>> marks; // what the new MP3 records
    QString artDigest;                        // CopyArt: the picture's content digest
};

struct MirrorPlan
{
    // Set when nothing may be done: a source folder is missing or holds no FLAC file (a disk not
    // mounted), or two have the same name.
    QString refusal;
    // In the order to apply them: removals, then moves, re-tags and pictures, then encodings.
    QList<MirrorItem> items;
};

// The encoder options as recorded in the marks ("-V 5", "-b 320 -q 0").
QString mirrorSettingsKey(const MirrorSettings& settings);

// Reads the FLAC files' metadata and DEST's MP3 tags, and decides. Changes nothing.
MirrorPlan planMirror(const MirrorSettings& settings);

// Applies an item that needs no encoder (Remove, Move, Retag, CopyArt, RemoveArt), through a
// temporary file, a check and a publish, so that a stop at any point leaves the old file or the new.
// False, with the reason, when it could not.
bool applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, QString& reason);

// The conversion for Convert and Reconvert; its folder is made here. False, with the reason, when
// the folder cannot be made.
bool mirrorConversion(const MirrorItem& item, const MirrorSettings& settings, ConversionRequest& request,
                      QString& reason);
