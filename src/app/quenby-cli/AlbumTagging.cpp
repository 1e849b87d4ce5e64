/*
 * Holds back ReplayGain tagging until an album's last file has ended, then combines the members'
 * loudness measurements and rewrites the tags of their MP3s. fileFinished() stores each result and
 * counts down the album's files; at zero it calls tagAlbum(). Results are found by the request's
 * index, the same one the plan's albums list.
 */
#include "AlbumTagging.h"

#include "FilePath.h"
#include "Mirror.h"

#include <QCoreApplication>

AlbumTagging::AlbumTagging(const QList<ConversionRequest>& requests, const LoudnessPlan& plan)
    : FRequests(requests), FPlan(plan), FResults(requests.size())
{
    for (const QList<int>& members : plan.albums)
        FWaiting.append(static_cast<int>(members.size()));
}

QStringList AlbumTagging::fileFinished(int index, const ConversionResult& result)
{
    const int album = FPlan.albumOf.value(index, -1);
    // A file outside the plan's albums gets -1, which must be caught before it is used as an
    // index.
    if (album < 0 || !FPlan.tagLater[album])
        return {};
    FResults[index] = result;
    // Each file must be reported once: with three members the count goes 2, 1, 0, and the third
    // call tags.
    return --FWaiting[album] == 0 ? tagAlbum(album) : QStringList();
}

QStringList AlbumTagging::tagAlbum(int album)
{
    const QList<int>& members = FPlan.albums[album];
    // There is a first member, since a member's end led here.
    const QString folder = ExtractFilePath(FRequests[members.first()].source);
    const auto left = [&](const QString& why) {
        return QStringList{
            QCoreApplication::translate("Loudness", "%1: The album's ReplayGain tags were left out: %2")
                .arg(folder, why)};
    };
    QList<std::shared_ptr<const LoudnessMeter>> meters;
    for (const int i : members) {
        // One unconverted file leaves the whole album untagged, as album figures need every
        // member.
        if (!FResults[i].converted())
            return left(
                QCoreApplication::translate("Loudness", "not every file of the album was converted."));
        // Measured in its conversion, or before it.
        if (!FResults[i].loudness)
            FResults[i].loudness = FPlan.measured.value(i);
        meters.append(FResults[i].loudness);
    }
    const std::optional<Loudness> albumFigures = albumLoudness(meters);
    if (!albumFigures)
        return left(QCoreApplication::translate("Loudness", "its audio is too short or silent to measure."));

    QStringList lines;
    for (const int i : members) {
        const ConversionRequest& request = FRequests[i];
        ReplayGainFigures figures = request.loudness.figures;
        figures.fillFrom(FResults[i].loudness ? FResults[i].loudness->loudness() : std::nullopt,
                         albumFigures);
        Mp3TagOptions tagging = request.tagging;
        // The frames go into a copy, so the request keeps its own tag options.
        tagging.userText += replayGainFrames(figures, request.loudness.appliedGain);
        QStringList warnings; // the conversion already reported what its tags left out
        QString reason;
        if (!retagMp3(FResults[i].destination, request.source, tagging, warnings, reason))
            lines.append(QCoreApplication::translate("Loudness",
                                                     "%1: The album's ReplayGain tags could not be "
                                                     "written: %2")
                             .arg(FResults[i].destination, reason));
        // The record of the measurement is no longer needed.
        FResults[i].loudness.reset();
    }
    return lines;
}
