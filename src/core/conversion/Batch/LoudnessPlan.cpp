/*
 * Settles the ReplayGain figures and the gain of each request in a batch, measuring before
 * conversion only where it must. planLoudness comes first: it reads the figures the sources carry
 * and sorts the files into albums. needMeasuringFirst then picks the files whose loudness must be
 * known before encoding, and measureFirst decodes those on several threads and fills in their
 * figures and gains. Albums whose tagLater is still set get their figures later. The requests,
 * albumOf, measured and skipped lists are matched by index, so the requests must keep their order
 * and number between the calls.
 */
#include "conversion/Batch/LoudnessPlan.h"

#include "audio/AudioLibrary/bass.h"
#include "audio/Loudness/TruePeakMeter.h"
#include "conversion/Conversion/StreamSampleFormat.h"
#include "platform/Paths/FilePath.h"
#include "tags/Tags/SourceTags.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

bool hasAlbumFigures(const ReplayGainFigures& figures)
{
    return figures.albumGain && figures.albumPeak;
}

QString tooQuiet(const QString& path, GainMode apply)
{
    if (apply == GainMode::None)
        return QCoreApplication::translate("Loudness", "%1: The audio is too short or silent to measure its "
                                                       "loudness: no track ReplayGain tags.")
            .arg(path);
    return QCoreApplication::translate("Loudness", "%1: The audio is too short or silent to measure its "
                                                   "loudness: no gain applied and no track ReplayGain tags.")
        .arg(path);
}

} // namespace

SourceLoudness readSourceLoudness(const QString& path)
{
    QStringList ignored; // the conversion reads the tags again and reports what is wrong with them
    const SourceTags tags = readSourceTags(Path(path), false, ignored);
    SourceLoudness source{replayGainOfComments(tags.comments), {}};
    for (const auto& [key, value] : tags.comments) {
        if (key.compare(QStringLiteral("ALBUM"), Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty()) {
            // The folder is part of the key, so albums of the same title in two folders stay
            // apart. A blank ALBUM value is passed over and the search goes on.
            source.album = ExtractFilePath(path) + u'\n' + value;
            break;
        }
    }
    return source;
}

// Decodes the whole file through a meter. Returns null when the file cannot be opened or decoding
// fails; truePeak is written only on success, so the caller's starting value stands otherwise.
std::shared_ptr<LoudnessMeter> measureFile(const QString& path, double* truePeak)
{
    const HSTREAM stream =
        BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0,
                              BASS_UNICODE | BASS_ASYNCFILE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (stream == 0)
        return nullptr;
    BASS_CHANNELINFO info{};
    std::shared_ptr<LoudnessMeter> meter;
    if (BASS_ChannelGetInfo(stream, &info)) {
        meter = std::make_shared<LoudnessMeter>(info.chans, info.freq);
        std::optional<TruePeakMeter> peakMeter;
        if (truePeak != nullptr)
            peakMeter.emplace(info.chans, info.freq);
        const SampleFormat format = streamSampleFormat(info);
        // 65536 bytes a read, which is 16384 samples of 32-bit float.
        std::vector<char> block(1 << 16);
        while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
            const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
            // BASS reports an error as -1, which in an unsigned DWORD is the largest value; taken
            // as a byte count it would run far past the block.
            if (got == static_cast<DWORD>(-1))
                break;
            meter->add(block.data(), got, format);
            if (peakMeter)
                peakMeter->add(block.data(), got, format);
        }
        // An error partway drops the meter, since figures from part of a file would pass for those
        // of the whole.
        if (BASS_ChannelGetDecodeError(stream) != BASS_OK)
            meter.reset();
        else if (peakMeter)
            *truePeak = peakMeter->peak();
    }
    BASS_StreamFree(stream);
    return meter;
}

LoudnessPlan planLoudness(QList<ConversionRequest>& requests, const LoudnessSettings& settings)
{
    LoudnessPlan plan;
    // -1 stands for no album. When nothing is wanted, the plan goes back like this, with no albums
    // and the requests untouched.
    plan.albumOf.fill(-1, requests.size());
    if (!settings.wanted())
        return plan;
    QHash<QString, int> albumIndex;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const SourceLoudness source = readSourceLoudness(requests[i].source);
        LoudnessRequest& loudness = requests[i].loudness;
        loudness.writeReplayGain = true;
        loudness.recompute = settings.recompute;
        loudness.apply = settings.apply;
        if (!settings.recompute)
            loudness.figures = source.figures;
        if (source.album.isEmpty()) {
            // Without an album there is no album gain to apply, so the file falls back to its
            // track gain. needMeasuringFirst relies on this when it looks up the album of a
            // request set to Album.
            if (settings.apply == GainMode::Album)
                loudness.apply = GainMode::Track;
            continue;
        }
        // Albums are numbered as they first appear: sources of albums X, Y, X give the lists {0,
        // 2} and {1}, and albumOf 0, 1, 0.
        if (!albumIndex.contains(source.album)) {
            albumIndex.insert(source.album, static_cast<int>(plan.albums.size()));
            plan.albums.append(QList<int>());
        }
        const int album = albumIndex.value(source.album);
        plan.albums[album].append(static_cast<int>(i));
        plan.albumOf[i] = album;
    }
    for (const QList<int>& members : std::as_const(plan.albums)) {
        // Album figures are kept only when each member has both gain and peak. If one of 12 files
        // lacks them, they are cleared from all 12, so that the album does not end up with a mix
        // of old and new values.
        const bool whole = std::all_of(members.begin(), members.end(),
                                       [&](int i) { return hasAlbumFigures(requests[i].loudness.figures); });
        if (!whole) {
            for (const int i : members)
                requests[i].loudness.figures.albumGain = requests[i].loudness.figures.albumPeak =
                    std::nullopt;
        }
        // Appended once per album, whole or not, so that tagLater keeps the same indexes as
        // albums.
        plan.tagLater.append(!whole && settings.replayGain);
    }
    // A second pass, because tagLater is known only after every album has been looked at. A file
    // with complete track figures is still measured when its album's figures are to be worked out.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        LoudnessRequest& loudness = requests[i].loudness;
        const ReplayGainFigures& figures = loudness.figures;
        // A gain to apply waits for the true peak, which measureFirst measures.
        loudness.measure = settings.replayGain && (!figures.trackGain || !figures.trackPeak ||
                                                   (plan.albumOf[i] >= 0 && plan.tagLater[plan.albumOf[i]]));
    }
    return plan;
}

QList<int> needMeasuringFirst(const QList<ConversionRequest>& requests, const LoudnessPlan& plan,
                              const QList<bool>& skipped)
{
    // Flags instead of a list of indexes: a file asked for by several members of its album is
    // still listed once, and the result comes out in ascending order.
    QList<bool> first(requests.size(), false);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const LoudnessRequest& loudness = requests[i].loudness;
        if (skipped[i] || loudness.apply == GainMode::None)
            continue;
        if (loudness.apply == GainMode::Album) {
            // The album's gain depends on all its files, so the skipped members are measured too.
            for (const int member : plan.albums[plan.albumOf[i]])
                first[member] = true;
        } else {
            first[i] = true;
        }
    }
    // Example: in an album of 10 with 3 skipped, converting the other 7 would not measure the 3,
    // so all 10 are measured first.
    for (qsizetype album = 0; album < plan.albums.size(); ++album) {
        const QList<int>& members = plan.albums[album];
        const auto skippedMember = [&](int i) { return skipped[i]; };
        // Of an album converted whole, or not at all, no file needs measuring first, unless it
        // is too large to hold back.
        if (plan.tagLater[album] && !std::all_of(members.begin(), members.end(), skippedMember) &&
            (members.size() > MaxHeldAlbumFiles ||
             std::any_of(members.begin(), members.end(), skippedMember))) {
            for (const int member : members)
                first[member] = true;
        }
    }
    QList<int> indexes;
    for (qsizetype i = 0; i < first.size(); ++i) {
        if (first[i])
            indexes.append(static_cast<int>(i));
    }
    return indexes;
}

void measureFirst(QList<ConversionRequest>& requests, LoudnessPlan& plan, const QList<int>& indexes,
                  const QList<bool>& skipped, int jobs, QStringList& warnings)
{
    QList<std::shared_ptr<const LoudnessMeter>>& meters = plan.measured;
    // Sized before the threads start, so that no slot moves while they write. Each thread fills
    // only the slots of the indexes it draws, which must therefore be distinct.
    meters.resize(requests.size());
    // The oversampling only where a gain leans on it: a file converted with its track gain, or any
    // file of an album whose gain is applied.
    std::vector<double> truePeaks(static_cast<std::size_t>(requests.size()), 0.0);
    const auto wantsTruePeak = [&](int i) {
        const GainMode apply = requests[i].loudness.apply;
        return apply == GainMode::Album || (apply == GainMode::Track && !skipped[i]);
    };
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < std::max(1, std::min<int>(jobs, static_cast<int>(indexes.size())));
         ++worker) {
        workers.emplace_back([&] {
            // The shared counter hands each thread the next file as it becomes free, so one long
            // file does not hold up the rest. With no indexes the single worker ends at once.
            for (qsizetype at = next++; at < indexes.size(); at = next++) {
                const int i = indexes[at];
                meters[i] = measureFile(requests[i].source,
                                        wantsTruePeak(i) ? &truePeaks[static_cast<std::size_t>(i)] : nullptr);
            }
        });
    }
    // The results are read only from here on, once no thread writes to them.
    for (std::thread& worker : workers)
        worker.join();

    QList<bool> albumDone(plan.albums.size(), false);
    for (const int i : indexes) {
        LoudnessRequest& loudness = requests[i].loudness;
        if (!meters[i])
            continue; // its conversion reports why it cannot be decoded
        const int album = plan.albumOf[i];
        std::optional<Loudness> albumFigures;
        double truePeak = truePeaks[static_cast<std::size_t>(i)];
        if (album >= 0) {
            const QList<int>& members = plan.albums[album];
            const auto measuredFirst = [&](int member) { return meters[member] != nullptr; };
            // Album figures need a meter for each member; a single missing one leaves albumFigures
            // empty for all of them.
            if (std::all_of(members.begin(), members.end(), measuredFirst)) {
                QList<std::shared_ptr<const LoudnessMeter>> albumMeters;
                for (const int member : members)
                    albumMeters.append(meters[member]);
                albumFigures = albumLoudness(albumMeters);
                albumDone[album] = true;
            }
            // Of the files measured (all, unless one cannot be decoded, which then fails).
            if (loudness.apply == GainMode::Album) {
                // One gain applies to the whole album, so its highest true peak sets the limit:
                // with 0.70 and 0.95, both files use 0.95.
                for (const int member : members)
                    truePeak = std::max(truePeak, truePeaks[static_cast<std::size_t>(member)]);
            }
        }
        const std::optional<Loudness> track = meters[i]->loudness();
        ReplayGainFigures& figures = loudness.figures;
        figures.fillFrom(track, albumFigures);
        // The figures are in place, so the conversion does not have to measure again.
        loudness.measure = false;
        std::optional<double> gain;
        if (loudness.apply != GainMode::None) {
            // A player applies what is left of a gain up to the peaks: they must be the audio's.
            figures.trackPeak = meters[i]->peak();
            // Three cases: a fresh album measurement replaces the peak; a peak from the tags is
            // raised to this file's if lower, so 0.80 against a measured 0.92 becomes 0.92; with
            // neither it stays empty.
            if (albumFigures)
                figures.albumPeak = albumFigures->peak;
            else if (figures.albumPeak)
                figures.albumPeak = std::max(*figures.albumPeak, *figures.trackPeak);
            gain = appliedGain(figures, loudness.apply, truePeak);
            // Without a gain, appliedGain keeps the value it had.
            if (gain)
                loudness.appliedGain = *gain;
        }
        // Silent audio can still receive a gain, for instance from its album. The message for None
        // is then chosen, because the other one would say that no gain was applied.
        if (!track && !figures.trackGain && !skipped[i])
            warnings.append(tooQuiet(requests[i].source, gain ? GainMode::None : loudness.apply));
    }
    for (qsizetype album = 0; album < plan.albums.size(); ++album) {
        // These figures are known now, so the album's files need not wait for one another to be
        // tagged. Cleared only for albums with all members measured.
        if (albumDone[album])
            plan.tagLater[album] = false;
    }
}

std::optional<Loudness> albumLoudness(const QList<std::shared_ptr<const LoudnessMeter>>& meters)
{
    // Borrowed pointers: the shared ones in meters keep the objects alive for the length of the
    // call.
    std::vector<const LoudnessMeter*> measured;
    for (const auto& meter : meters) {
        // A file that could not be measured leaves the album without figures.
        if (!meter)
            return std::nullopt;
        measured.push_back(meter.get());
    }
    // The meters themselves go in, not the loudness values already worked out for each file.
    return LoudnessMeter::together(measured);
}
