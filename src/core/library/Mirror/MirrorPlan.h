#pragma once

// What a run of the kept-in-step copy (Mirror.h) works with: its settings, and the plan it makes,
// the actions it takes per file in the order it takes them.

#include "conversion/Batch/BatchPlan.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "conversion/Conversion/ConversionJob.h"
#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/Selection.h"
#include "encoding/Sonvale.LAME/Sonvale.Types.h"
#include "library/Mirror/MirrorMarks.h"
#include "library/Mirror/MirrorState.h"
#include "tags/Tags/Mp3Tags.h"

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
    // The sources below the folders; with SourceFormats::Flac the MP3s of WAV and AIFF files are
    // sources gone, removed as any other.
    SourceFormats formats = SourceFormats::FlacWavAiff;
    EncoderSettings encoder{};
    // How the MP3s are made: both engines write the same bytes, so the marks do not record which.
    EncoderEngine engine{};
    bool fullResolution{};
    NameRules names{};    // the names the copy's disk takes, fitted as a plain run fits them
    bool copyArt = false; // also keep the folder pictures (cover.jpg, folder.png, ...) in step
    // The tags each MP3 gets; the marks are added to userText. A change of form (ID3v2.3, ID3v1,
    // pictures left out) re-tags every MP3 without encoding.
    Mp3TagOptions tagging = fullTagging();
    // ReplayGain tags: each MP3 keeps its measurement (MeasurementFrame), from which its album's
    // figures are made again when another file of the album changes, without decoding the rest
    // (MirrorLoudness.h). A gain applied to the samples is planned by album (MirrorGain.h).
    LoudnessSettings loudness{};
    // The FLAC files the copy holds: those the selection takes, then, with maxSize > 0, the
    // albums that fit in maxSize bytes (SizeBudget.h). A file left out is, for the copy, not in
    // the library: the MP3 the copy made of it goes as a deleted file's does.
    Selection selection{};
    std::int64_t maxSize = 0;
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
    // A lossy audio file of the library, copied as it is (replacing Quenby's own older copy when
    // replace is set), one whose copy is as it should be, one whose copy goes with its original
    // (MirrorAudioCopies.h).
    CopyAudio,
    AudioUnchanged,
    RemoveAudio,
    Fail, // reason says why; nothing is done
};

// Convert and Reconvert: the items the encoder runs for.
inline bool isEncoding(MirrorAction action)
{
    return action == MirrorAction::Convert || action == MirrorAction::Reconvert;
}
// The items after which an MP3 of the copy stands for their source.
inline bool keepsMp3(MirrorAction action)
{
    return isEncoding(action) || action == MirrorAction::Unchanged || action == MirrorAction::Retag ||
           action == MirrorAction::Move;
}
// Those after which a file of the copy, made or copied, stands for their source (its playlists).
inline bool keepsCopy(MirrorAction action)
{
    return keepsMp3(action) || action == MirrorAction::CopyAudio || action == MirrorAction::AudioUnchanged;
}

struct MirrorItem
{
    MirrorAction action = MirrorAction::Unchanged;
    QString source; // the FLAC file, picture or lossy file; empty for Remove, RemoveArt and RemoveAudio
    QString target; // the MP3 or picture made, replaced or removed
    QString from;   // Move: the MP3 that moves
    // CopyAudio: the source's path in the copy's layout (MirrorLayout.h), as its record keeps it.
    QString recordedSource;
    QString reason; // Fail
    // CopyArt, CopyAudio: over Quenby's own copy. Move: from is target's own file under another spelling
    // (a disk that ignores case), which the new one replaces.
    bool replace = false;
    QList<std::pair<QString, QString>> marks; // what the new MP3 records
    // Convert, Reconvert, Retag, Move, Unchanged: the source's metadata as read and its identity
    // then, kept in DEST's state (MirrorState.h) for the next run.
    SourceFacts facts;
    QString sourceIdentity;
    QString targetIdentity; // Unchanged: the MP3's, as the scan found it
    // The gain in dB that the samples of the MP3 were scaled by, as it records it (Unchanged,
    // Retag, Move), and the one an encoding scales them by (Convert, Reconvert; MirrorGain.h).
    double recordedGain = 0.0;
    double appliedGain = 0.0;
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
    // With ReplayGain: the album folders whose figures a stopped run left to bring in step.
    QStringList unfinishedAlbums;
    // In the order to apply them: removals, then moves, re-tags and pictures, then encodings.
    QList<MirrorItem> items;
    // The playlists below the source folders and those found in DEST below their names, kept in
    // step after the items (quenby-cli); whether a source folder could not be read, when no
    // playlist of the copy may be taken for gone.
    QList<GatheredSource> playlists;
    QStringList playlistsInCopy;
    bool sourcesUnreadable = false;
    // With a maximum size: the album folders left out because they do not fit, in the sources'
    // order.
    QStringList leftOutForSize;
    // The state the scan read (MirrorState.h): a run that ends with the same one writes nothing.
    MirrorState state;
    // What the scan did not believe, and ignored (the copy's own files that another user or
    // program may have written).
    QStringList warnings;
};
