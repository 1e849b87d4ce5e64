#pragma once

// Loudness as a reference measures it: ffmpeg's ebur128 filter, which shares no code with ours.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Interleaved stereo 44.1 kHz samples (for TestFlacOptions::samples): a tone of frequency, or
// noise when frequency is 0, at amplitude (1.0 full scale) for seconds, then silentSeconds of
// silence.
std::vector<std::int32_t> stereoSignal(double frequency, double amplitude, double seconds,
                                       double silentSeconds = 0);

// The integrated loudness (LUFS) of the files' audio played one after another, as ffmpeg's
// ebur128 filter gives it; none when ffmpeg fails or reports nothing.
std::optional<double> ffmpegLoudness(const QStringList& files);
