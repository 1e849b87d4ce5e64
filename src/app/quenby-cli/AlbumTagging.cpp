/*
 * Works out album ReplayGain figures while a batch is running. holdAlbums picks the albums that
 * the plan marks for late tagging and gives the runner a callback; through it an album's results
 * reach complete, which returns the figures or, when the album cannot be measured, empty ones and
 * a line saying why. Those lines gather in FLines under FMutex until takeLines collects them.
 */
#include "AlbumTagging.h"

#include "platform/Paths/FilePath.h"

#include <QCoreApplication>
#include <QHash>

AlbumTagging::AlbumTagging(const QList<ConversionRequest>& requests, const LoudnessPlan& plan)
    : FRequests(requests), FPlan(plan)
{
}

void AlbumTagging::holdAlbums(BatchRunner& runner, const QList<int>& indexes)
{
    QHash<int, int> placeOf; // request -> its place in the runner's order
    for (qsizetype place = 0; place < indexes.size(); ++place)
        placeOf.insert(indexes[place], static_cast<int>(place));
    // The runner knows files by their place, complete by their request index, so both lists grow
    // together and share group numbers. With indexes {4, 7} and an album {7, 4}, places is {1, 0}
    // and held is {7, 4}.
    QList<QList<int>> groups;  // places
    QList<QList<int>> members; // per group: the requests it holds
    for (qsizetype album = 0; album < FPlan.albums.size(); ++album) {
        if (!FPlan.tagLater[album])
            continue;
        QList<int> places;
        QList<int> held;
        for (const int member : FPlan.albums[album])
            if (placeOf.contains(member)) {
                places.append(placeOf.value(member));
                held.append(member);
            }
        // An album of which this run converts only a part is not held, since figures from that
        // part would not be the album's.
        if (!places.isEmpty() && held.size() == FPlan.albums[album].size()) {
            groups.append(places);
            members.append(held);
        }
    }
    // The callback runs after this function has returned, so it keeps its own copy of members.
    runner.holdTags(groups, [this, members](int group, const QList<ConversionResult>& results) {
        return complete(members[group], results);
    });
}

QStringList AlbumTagging::takeLines()
{
    const std::lock_guard lock(FMutex);
    // Emptied under the same lock that copies it, so each line is handed out once.
    return std::exchange(FLines, {});
}

ReplayGainFigures AlbumTagging::complete(const QList<int>& members, const QList<ConversionResult>& results)
{
    // first() needs a member: holdAlbums passes on no empty group.
    const QString folder = ExtractFilePath(FRequests[members.first()].source);
    const auto leftOut = [&](const QString& why) {
        const std::lock_guard lock(FMutex);
        FLines.append(
            QCoreApplication::translate("Loudness", "%1: The album's ReplayGain tags were left out: %2")
                .arg(folder, why));
        return ReplayGainFigures{};
    };
    QList<std::shared_ptr<const LoudnessMeter>> meters;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // A file that failed, or was skipped, would leave the album's figures wrong for the rest.
        if (results[i].error.kind != ConversionError::Kind::None || results[i].skipped)
            return leftOut(
                QCoreApplication::translate("Loudness", "not every file of the album was converted."));
        // Measured in its conversion, or before it.
        meters.append(results[i].loudness ? results[i].loudness : FPlan.measured.value(members[i]));
    }
    const std::optional<Loudness> albumFigures = albumLoudness(meters);
    if (!albumFigures)
        return leftOut(
            QCoreApplication::translate("Loudness", "its audio is too short or silent to measure."));
    ReplayGainFigures figures;
    figures.fillFrom(std::nullopt, albumFigures);
    return figures;
}
