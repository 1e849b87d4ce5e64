#pragma once

#include <QString>

// The audio library open with its FLAC plug-in for as long as this object lives; one per process,
// made by the program before its first conversion. The plug-in is looked for beside the program
// and in the installed layout (FlacPluginPath). Without the plug-in the program still runs and
// every conversion reports that its source cannot be read.
class AudioLibrarySession
{
public:
    explicit AudioLibrarySession(const QString& programFolder);
    ~AudioLibrarySession();
    AudioLibrarySession(const AudioLibrarySession&) = delete;
    AudioLibrarySession& operator=(const AudioLibrarySession&) = delete;

    bool pluginLoaded() const { return FPluginLoaded; }

private:
    bool FPluginLoaded = false;
};
