#pragma once

// Keeps an MP3 copy of FLAC folders in step: DEST holds one MP3 for every FLAC file below the
// source folders, laid out as "DEST/<folder's name>/<its path below the folder>.mp3", named as a
// batch names them. DEST keeps an identity of the copy (MirrorIdentity.h); each MP3 made here
// records that identity, its own path and what it was made from (MirrorMarks.h). A file is the
// copy's to replace, move or remove only when its marks name this copy and the very place where it
// stands: a file copied or moved by the user, one from another copy or from a plain conversion is
// never touched. A run scans (here), decides (MirrorDecision.h), notes what it takes on
// (MirrorNotes.h) and applies (MirrorApply.h, MirrorRunner.h); it compares the marks with the
// FLAC files' metadata and decodes the audio only of a FLAC file that records no audio MD5, and
// only when it changed.

#include "library/Mirror/MarkForms.h"
#include "library/Mirror/MirrorApply.h"
#include "library/Mirror/MirrorIdentity.h"
#include "library/Mirror/MirrorNotes.h"
#include "library/Mirror/MirrorPlan.h"

// Reads the FLAC files' metadata, DEST's MP3 tags and its identity, and decides. Changes nothing.
MirrorPlan planMirror(const MirrorSettings& settings);
