/*
 * Opens BASS on its no-sound device for decoding and loads the FLAC plug-in; the destructor frees
 * all plug-ins before BASS itself.
 */
#include "AudioLibrarySession.h"

#include "PluginLocation.h"
#include "bass.h"

AudioLibrarySession::AudioLibrarySession(const QString& programFolder)
{
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    FPluginLoaded = BASS_PluginLoad(flacPluginPath(programFolder).utf16(), BASS_UNICODE) != 0;
}

AudioLibrarySession::~AudioLibrarySession()
{
    BASS_PluginFree(0);
    BASS_Free();
}
