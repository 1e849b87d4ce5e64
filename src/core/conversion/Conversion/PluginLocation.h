#pragma once

#include <QString>

// The decoder plug-ins a program loads, by their file's base name.
inline const QString FlacPluginName = QStringLiteral("bassflac"); // FLAC and Ogg FLAC
inline const QString PcmPluginName = QStringLiteral("basspcm");   // WAV and AIFF

// Full path of the decoder plug-in name (bassflac.dll on Windows, libbassflac.so elsewhere) for
// a program in programFolder: next to the program (the build tree), else in the installed layout's
// library folder "../lib/quenby". Never the current folder.
QString decoderPluginPath(const QString& programFolder, const QString& name);
