#pragma once

// The decisions of a kept-in-step copy, made from what its scan found (Mirror.cpp) without
// touching a file: what each FLAC file and each MP3 in DEST becomes (MirrorPlan.h). The scan reads
// everything a decision needs first (metadata, marks, what stands at a name, whether a source is
// provably gone, the audio MD5 where it must be decoded), so the same facts always give the same
// items.

#include "conversion/FileAdmission/SourceGathering.h"
#include "library/Mirror/MirrorFolders.h"
#include "library/Mirror/MirrorMarks.h"
#include "library/Mirror/MirrorPlan.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <optional>
#include <utility>

struct SourceFact
{
    QString path;      // the FLAC file
    QString relative;  // its path in the copy's layout (MirrorLayout.h), as the marks name it
    QString mp3;       // the MP3 it wants, named as a batch names it, "/" between the parts
    QString identity;  // the file's identity when it was read (MirrorState.h); empty when unknown
    SourceFacts facts; // its metadata, as the state keeps it
    // The folder picture its MP3 carries in place of a front cover of its own, as folderCoverForm
    // (MarkForms.h) has it; empty when none.
    QString folderCover;
    // Its audio's MD5: stored, trusted from its MP3's mark while the file is unchanged, or decoded;
    // empty when not known, with decodeProblem when decoding it failed.
    QString audioMd5;
    QString decodeProblem;
    Standing atName = Standing::Nothing; // at mp3, when the scan found no MP3 there
};

struct Mp3Fact
{
    Mp3Mark mark;
    QString identity;   // identityKey
    bool ours = false;  // its marks name this copy and this very place, and a source folder of the run
    QString sourcePath; // ours: the FLAC file it was made from, below the given folder
    QString folder;     // ours: that folder, as given
    // Ours, whose source the scan did not find: what can be said of the source.
    enum class Source
    {
        Found,
        Gone,
        BelowUnreadable, // below a folder that cannot be read, whose failure names it
        NotProvablyGone, // not listed, but the system does not say it is gone
        OnEmptyMount,    // below an empty folder on another disk than its parent
        LeftOut,         // found, but left out of the copy (MirrorSettings::selection): as gone
    };
    Source source = Source::Found;
    QString mount; // OnEmptyMount: that folder
};

struct MirrorFacts
{
    QString copyId;
    QString destination;
    QString settingsKey; // the encoder options as the marks record them
    QString tagForm;     // what the tag options add to a source's tag digest in the marks
    QList<SourceFact> sources;
    QHash<QString, Mp3Fact> mp3s; // the MP3s below the source folders' names in DEST, by path
    QList<UnreadableFolder> unreadable;
    // The copy's MP3s in folders of DEST that no source folder of the run names (a library folder
    // since renamed), by the audio MD5 they record: path and marks. Read only when asked for.
    std::optional<QMultiHash<QString, std::pair<QString, Mp3Mark>>> retired;
};

struct MirrorDecision
{
    // In the order to apply them: removals, then moves, re-tags and failures, then encodings.
    QList<MirrorItem> removals;
    QList<MirrorItem> changes;
    QList<MirrorItem> encodings;
    // A source is to be encoded while facts.retired was not read: the retired MP3s may hold its
    // audio.
    bool wantsRetired = false;
};

MirrorDecision decideMirror(const MirrorFacts& facts);
