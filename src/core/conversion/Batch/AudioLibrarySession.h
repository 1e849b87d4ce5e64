#pragma once

#include "conversion/FileAdmission/FileAdmission.h"

#include <QString>

// The audio library open with the decoder plug-ins of the source formats for as long as this
// object lives: the FLAC plug-in, and for SourceFormats::FlacWavAiff also the WAV and AIFF one;
// one per process, made by the program before its first conversion. The plug-ins are looked for
// beside the program and in the installed layout (decoderPluginPath). Without a plug-in the
// program still runs and every conversion of its files reports that its source cannot be read.
class AudioLibrarySession
{
public:
    AudioLibrarySession(const QString& programFolder, SourceFormats formats);
    ~AudioLibrarySession();
    AudioLibrarySession(const AudioLibrarySession&) = delete;
    AudioLibrarySession& operator=(const AudioLibrarySession&) = delete;

    // Whether every plug-in of the formats was loaded.
    bool pluginLoaded() const { return FPluginLoaded; }

private:
    bool FPluginLoaded = false;
};
