#pragma once

// Loudness as a reference measures it: ffmpeg's ebur128 filter, which shares no code with ours.

#include <QStringList>

#include <optional>

// The integrated loudness (LUFS) of the files' audio played one after another, as ffmpeg's
// ebur128 filter gives it; none when ffmpeg fails or reports nothing.
std::optional<double> ffmpegLoudness(const QStringList& files);
