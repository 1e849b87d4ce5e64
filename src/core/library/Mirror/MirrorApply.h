#pragma once

// How the items of a plan (MirrorPlan.h) are applied: through the write path (a temporary file, a
// check and a publish), so that a stop at any point leaves the old file or the new, and only to
// files that are still the copy's at the moment of acting.

#include "conversion/Conversion/ConversionJob.h"
#include "library/Mirror/MirrorPlan.h"
#include "platform/Result/Result.h"
#include "tags/Tags/Mp3Tags.h"

#include <QString>
#include <QStringList>

// Applies an item that needs no encoder (Remove, Move, Retag, CopyArt, RemoveArt, CopyAudio,
// RemoveAudio). An MP3 is replaced, moved or removed only when isStillOurs. Fails, with the
// reason, when it could not; what was left out without failing (a picture that is no image, a
// folder that could not be flushed) is added to warnings.
Result<> applyMirrorItem(const MirrorItem& item, const MirrorSettings& settings, const QString& copyId,
                         QStringList& warnings);

// Whether the MP3 at path is still this copy's (copyId) to replace, move or remove: a file of
// this user's whose own marks name the copy and this very place. What a plan or the state believed
// is not enough. Fails, with the reason, when it is not.
Result<> isStillOurs(const QString& path, const MirrorSettings& settings, const QString& copyId);

// Gives the MP3 at path new tags, made from flacPath as tagging says: a copy with the new tags,
// checked whole, replaces it at once, so that a stop at any point leaves the old file or the new.
// Fails, with the reason, when it could not.
Result<> retagMp3(const QString& path, const QString& flacPath, const Mp3TagOptions& tagging,
                  QStringList& warnings);

// The conversion for Convert and Reconvert (the batch runner makes its folder). sourceFigures:
// the source's own ReplayGain figures that count (MirrorAlbums::sourceFigures).
ConversionRequest mirrorConversion(const MirrorItem& item, const MirrorSettings& settings,
                                   const ReplayGainFigures& sourceFigures);
