#pragma once

// The loudness work of a batch: which files are measured in their conversion, which are measured
// before it (a gain to apply must be known before the first sample is encoded), and the albums
// whose figures can only be written once their last file is measured.

#include "audio/Loudness/ReplayGain.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QList>
#include <QStringList>

struct LoudnessSettings
{
    bool replayGain = false; // write ReplayGain figures, measured where the source has none
    bool recompute = false;  // measured figures win over the source's own
    GainMode apply = GainMode::None;

    bool wanted() const { return replayGain || apply != GainMode::None; }
};

struct LoudnessPlan
{
    QList<QList<int>> albums; // the requests (indexes) of each album
    QList<int> albumOf;       // per request: its album, or -1
    // Per album: its figures are measured in its conversions and written into its MP3s once the
    // last of them is in.
    QList<bool> tagLater;
    // Per request: its measurement when it was measured first (measureFirst), else null.
    QList<std::shared_ptr<const LoudnessMeter>> measured;
};

// What loudness work needs of a source: its own ReplayGain figures, and its album (its folder and
// album tag; empty for a file of no album).
struct SourceLoudness
{
    ReplayGainFigures figures;
    QString album;
};
SourceLoudness readSourceLoudness(const QString& path);

// The file decoded to its end into a meter, with no encoder, at its full resolution (the audio
// library must be open); null when it cannot be decoded. With truePeak, the same pass also sets it
// to the audio's true peak (TruePeakMeter), which costs more than the loudness.
std::shared_ptr<LoudnessMeter> measureFile(const QString& path, double* truePeak = nullptr);

// Fills each request's loudness from settings and its source's own figures (unless recompute).
// An album is the files of one folder with one album tag (ALBUM); a file without one belongs to
// none (and under --apply-gain album gets its track gain). The album figures of a source count
// only when every file of its album has them, so an album never mixes its figures.
LoudnessPlan planLoudness(QList<ConversionRequest>& requests, const LoudnessSettings& settings);

// The files of an album to tag later wait, encoded, each with its open file and measurement, for
// the last of them (BatchRunner::holdTags); an album of more files is measured first instead.
inline constexpr qsizetype MaxHeldAlbumFiles = 200;

// The requests to measure before any is converted: every file whose gain is to be applied, since
// its true peak must be known before its first sample is encoded (for an album gain, every file of
// the album, whose highest peak holds the album's gain back), and every file of an album to tag
// later of which some file is not converted in this run (skipped: true), which no conversion
// measures, or that has more than MaxHeldAlbumFiles files.
QList<int> needMeasuringFirst(const QList<ConversionRequest>& requests, const LoudnessPlan& plan,
                              const QList<bool>& skipped);

// Measures those files (a decode pass of their own, jobs files at once; the audio library must be
// open) and sets their figures and the gain to apply: that of the figures (the source's own unless
// recompute, else measured), lowered so that the true peak measured (the album's highest for an
// album gain) stays at or below AppliedPeakCeiling. Where a gain is applied, the track peak the
// MP3's tags will carry is the measured sample peak, not the source's, which may be wrong or stale,
// and the album peak the measured album's, or else no lower than the track's. An album all of
// whose files were measured is then no longer tagged later. A file too short or
// silent to measure, whose figures do not give its track gain, gets no track figures (nor gain
// from them), with a warning "path: message" in warnings unless it is skipped (not converted in
// this run); a file that cannot be decoded is left to its conversion, which reports it.
void measureFirst(QList<ConversionRequest>& requests, LoudnessPlan& plan, const QList<int>& indexes,
                  const QList<bool>& skipped, int jobs, QStringList& warnings);

// The figures of an album from its files' measurements; none when nothing passed the gate.
std::optional<Loudness> albumLoudness(const QList<std::shared_ptr<const LoudnessMeter>>& meters);
