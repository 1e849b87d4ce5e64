#include "library/Mirror/MirrorGain.h"

#include "conversion/Batch/LoudnessPlan.h"
#include "library/Mirror/MirrorFiles.h"
#include "library/Mirror/MirrorLoudness.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// An item that changes what its album holds or how a source is read: its gain and its album's
// may move.
bool changesAlbum(MirrorAction action)
{
    return isEncoding(action) || action == MirrorAction::Retag || action == MirrorAction::Move;
}

// The items whose gain is weighed: every MP3 kept of a folder whose album changed, or for a track
// gain the changed ones.
QList<qsizetype> itemsToWeigh(const QList<MirrorItem>& items, GainMode mode)
{
    const QSet<QString> changedFolders = albumFoldersOf(items, {});
    QList<qsizetype> weighed;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MirrorItem& item = items[i];
        if (mode == GainMode::Album
                ? keepsMp3(item.action) && changedFolders.contains(folderOfPath(item.source))
                : changesAlbum(item.action))
            weighed.append(i);
    }
    return weighed;
}

// The gain an encoding scales by, and the mark that records it (none without a gain to apply).
void setAppliedGain(MirrorItem& item, double gain, const MirrorSettings& settings)
{
    item.appliedGain = gain;
    item.marks.removeIf([](const auto& mark) { return mark.first == MarkAppliedGain; });
    if (settings.loudness.apply != GainMode::None)
        item.marks.append({MarkAppliedGain, QString::number(gain, 'f', 2)});
}

} // namespace

void planAppliedGain(MirrorPlan& plan, const MirrorSettings& settings, int jobs, QStringList& warnings)
{
    QList<MirrorItem>& items = plan.items;
    QHash<qsizetype, double> gains; // item -> the gain it is to have
    if (settings.loudness.apply != GainMode::None) {
        const QList<qsizetype> weighed = itemsToWeigh(items, settings.loudness.apply);
        QList<ConversionRequest> requests;
        for (const qsizetype i : weighed) {
            ConversionRequest request;
            request.source = items[i].source;
            requests.append(request);
        }
        LoudnessPlan loudness = planLoudness(requests, settings.loudness);
        const QList<bool> converted(requests.size(), false);
        measureFirst(requests, loudness, needMeasuringFirst(requests, loudness, converted), converted, jobs,
                     warnings);
        for (qsizetype k = 0; k < weighed.size(); ++k)
            gains.insert(weighed[k], requests[k].loudness.appliedGain);
    }

    QList<MirrorItem> kept;
    QList<MirrorItem> encodings;
    for (qsizetype i = 0; i < items.size(); ++i) {
        MirrorItem& item = items[i];
        const double gain =
            gains.value(i, settings.loudness.apply == GainMode::None ? 0.0 : item.recordedGain);
        if (isEncoding(item.action)) {
            setAppliedGain(item, gain, settings);
            encodings.append(item);
            continue;
        }
        kept.append(item);
        if (!keepsMp3(item.action) || std::abs(gain - item.recordedGain) <= GainStep)
            continue;
        // Encoded again at its own name: a moved MP3 is moved first, then replaced there.
        MirrorItem again = item;
        if (item.action != MirrorAction::Move)
            kept.removeLast();
        again.action = MirrorAction::Reconvert;
        again.from.clear();
        again.replace = false;
        again.targetIdentity.clear();
        setAppliedGain(again, gain, settings);
        encodings.append(again);
    }
    items = kept + encodings;
}
