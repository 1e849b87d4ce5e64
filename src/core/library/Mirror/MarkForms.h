#pragma once

// What the marks record of how an MP3 was made besides its source: the encoder options, the form
// of its tags and its loudness options, and a plain conversion's record of all of it.

#include "conversion/Batch/LoudnessPlan.h"
#include "conversion/Conversion/ConversionJob.h"
#include "library/Mirror/MirrorPlan.h"
#include "tags/Tags/Mp3Tags.h"

#include <QString>

struct FolderCover;

// What the tags look like besides their content, recorded with the digest of the content.
QString tagForm(const Mp3TagOptions& tagging);
// What a folder picture adds to the tag digest of an MP3 that carries it in place of a front cover
// of its FLAC file's own (FolderCover.h): the digest of its content, so that the MP3 is re-tagged
// when the picture is added, changed or removed; nothing when there is none.
QString folderCoverForm(const FolderCover& cover);
// The folder picture that the MP3 made from source with tagging would carry, as folderCoverForm
// has it; nothing when the pictures are left out or the FLAC file has a front cover of its own.
QString folderCoverFormFor(const QString& source, const SourceFacts& facts, const Mp3TagOptions& tagging);

// What the ReplayGain settings add to the tag form of a kept-in-step copy: turning them on, off or
// to recompute re-tags every MP3.
QString mirrorLoudnessForm(const LoudnessSettings& loudness);

// The encoder options as recorded in the marks ("-V 5", "-b 320 -q 0").
QString mirrorSettingsKey(const MirrorSettings& settings);

// The record a plain conversion's MP3 carries (MarkMadeFrom): a digest of the source's absolute
// path, its audio (its stored MD5; without one, its size, time and file number), its tags, the
// folder picture that stands for its missing front cover and the request's options, tag form and
// loudness options. Empty when the source's metadata cannot
// be read.
QString plainConversionMark(const ConversionRequest& request);
// True when the MP3 at request's wanted name carries mark: Quenby made it from this very source,
// with these options and tags, so converting again would only make a numbered copy of it.
bool isUpToDate(const ConversionRequest& request, const QString& mark);
