#pragma once

#include "ConversionJob.h"
#include "LoudnessPlan.h"

#include <QList>
#include <QStringList>

// Writes an album's measured ReplayGain figures into its MP3s once the last of its files is
// converted: the figures are only known then. Only MP3s this run made are touched, each replaced
// at once by a whole copy with the new tags.
class AlbumTagging
{
public:
    // requests and plan outlive this object.
    AlbumTagging(const QList<ConversionRequest>& requests, const LoudnessPlan& plan);

    // Called with every file that ends (index into requests). Lines for standard error ("path:
    // message") when an album's figures could not be written.
    QStringList fileFinished(int index, const ConversionResult& result);

private:
    QStringList tagAlbum(int album);

    const QList<ConversionRequest>& FRequests;
    const LoudnessPlan& FPlan;
    QList<int> FWaiting; // per album: its files still running
    QList<ConversionResult> FResults;
};
