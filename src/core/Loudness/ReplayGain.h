#pragma once

// ReplayGain 2.0 figures: the gain that brings a track (or its album) to -18 LUFS and its sample
// peak, as Vorbis comments carry them and as the MP3's TXXX frames (TagLib's names) say them.

#include "LoudnessMeter.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

inline constexpr double ReplayGainReference = -18.0; // LUFS
// An applied gain is lowered so that the peak stays at or below this (-1 dBFS): the encoder's
// filtering can lift a peak a little, and a decoded MP3 must not clip.
inline constexpr double AppliedPeakCeiling = 0.891251;

enum class GainMode
{
    None,
    Track,
    Album,
};

struct ReplayGainFigures
{
    std::optional<double> trackGain; // dB
    std::optional<double> trackPeak; // 1.0 at full scale
    std::optional<double> albumGain;
    std::optional<double> albumPeak;

    // Fills the figures still missing from the measured loudness of the track and of its album.
    void fillFrom(const std::optional<Loudness>& track, const std::optional<Loudness>& album);
    // The gain and peak of mode; none unless both are known.
    std::optional<std::pair<double, double>> of(GainMode mode) const;
};

// The ReplayGain figures among Vorbis comments (keys in any case; "-6.52 dB" or "-6.52"). A
// value that is no number is ignored.
ReplayGainFigures replayGainOfComments(const QList<std::pair<QString, QString>>& comments);

// What to scale the samples by, in dB, for mode: its gain, lowered where the peak would pass
// AppliedPeakCeiling. None when the figures of mode are not known.
std::optional<double> appliedGain(const ReplayGainFigures& figures, GainMode mode);

// The TXXX frames (REPLAYGAIN_TRACK_GAIN "-6.52 dB", REPLAYGAIN_TRACK_PEAK "0.988312", and the
// album's) for an MP3 whose samples were scaled by appliedDb: what a player should still apply,
// each gain less what was applied and each peak scaled with it. Only the figures known.
QList<std::pair<QString, QString>> replayGainFrames(const ReplayGainFigures& figures, double appliedDb);
