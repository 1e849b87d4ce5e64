#include "AudioLibrarySession.h"

#include "PluginLocation.h"
#include "bass.h"

AudioLibrarySession::AudioLibrarySession(const QString& ProgramFolder)
{
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    FPluginLoaded = BASS_PluginLoad(FlacPluginPath(ProgramFolder).utf16(), BASS_UNICODE) != 0;
}

AudioLibrarySession::~AudioLibrarySession()
{
    BASS_PluginFree(0);
    BASS_Free();
}
