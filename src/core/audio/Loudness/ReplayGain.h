#pragma once

// ReplayGain 2.0 figures: the gain that brings a track (or its album) to -18 LUFS and its sample
// peak, as Vorbis comments carry them and as the MP3's TXXX frames (TagLib's names) say them.

#include "audio/Loudness/LoudnessMeter.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

inline constexpr double ReplayGainReference = -18.0; // LUFS
// An applied gain is lowered so that the audio's true peak (TruePeakMeter) stays at or below this
// (-2 dBTP), for the README's promise that the decoded MP3 peaks at or below -0.3 dBFS. The encoder
// lifts peaks: its ringing where a tone starts at once, and its noise on full-band noise, took
// MP3s of -V 5 from -1 dBTP to +0.2 and +1.0 dBFS; from -2 dBTP nothing measured passed -0.34 dBFS
// at -V 0 to -V 5 and 128 kbit/s or more.
inline constexpr double AppliedPeakCeiling = 0.794328;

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
};

// The ReplayGain figures among Vorbis comments (keys in any case; "-6.52 dB" or "-6.52"). A
// value that is no number is ignored.
ReplayGainFigures replayGainOfComments(const QList<std::pair<QString, QString>>& comments);

// What to scale the samples by, in dB, for mode: its gain, lowered where the audio's true peak
// (of the track, or the highest of its album's files, as measured) would pass AppliedPeakCeiling.
// Never the figures' own peaks, which a tag may give wrong. None when the gain of mode is not known.
std::optional<double> appliedGain(const ReplayGainFigures& figures, GainMode mode, double truePeak);

// The TXXX frames (REPLAYGAIN_TRACK_GAIN "-6.52 dB", REPLAYGAIN_TRACK_PEAK "0.988312", and the
// album's) for an MP3 whose samples were scaled by appliedDb: what a player should still apply,
// each gain less what was applied and each peak scaled with it. Only the figures known.
QList<std::pair<QString, QString>> replayGainFrames(const ReplayGainFigures& figures, double appliedDb);
