#pragma once

#include "conversion/Batch/BatchRunner.h"
#include "conversion/Batch/LoudnessPlan.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QList>
#include <QStringList>

#include <mutex>

// The album figures of the albums whose files' conversions measure them: the batch holds each of
// their MP3s back until the album's last file is measured, and the figures go into the tags before
// the MP3 gets its name, so that each is written once.
class AlbumTagging
{
public:
    // requests and plan outlive this object.
    AlbumTagging(const QList<ConversionRequest>& requests, const LoudnessPlan& plan);

    // Has runner, which runs the requests (indexes into requests) in that order, hold those albums'
    // files. Once per runner, before it starts; this object outlives it.
    void holdAlbums(BatchRunner& runner, const QList<int>& indexes);
    // Lines for standard error ("path: message") of albums whose figures were left out, since the
    // last call; from any thread.
    QStringList takeLines();

private:
    ReplayGainFigures complete(const QList<int>& members, const QList<ConversionResult>& results);

    const QList<ConversionRequest>& FRequests;
    const LoudnessPlan& FPlan;
    std::mutex FMutex;
    QStringList FLines;
};
