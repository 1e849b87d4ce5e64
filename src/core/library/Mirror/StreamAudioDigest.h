#pragma once

// The MD5 of a source's audio as the audio library decodes it (the WAV and AIFF plug-in), in the
// form of decodeAudioMd5 (MirrorMarks.h). Apart from the marks: bass.h and windows.h, which
// TagLib brings in on Windows, cannot meet in one file.

#include <QString>

// Empty, with the problem, when the file opens as no stream or does not decode whole. The audio
// library must be open with its plug-ins.
QString streamAudioMd5(const QString& path, QString& problem);
