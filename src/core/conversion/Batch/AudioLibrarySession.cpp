#include "conversion/Batch/AudioLibrarySession.h"

#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/PluginLocation.h"

namespace {

bool loadPlugin(const QString& programFolder, const QString& name)
{
    return BASS_PluginLoad(decoderPluginPath(programFolder, name).utf16(), BASS_UNICODE) != 0;
}

} // namespace

AudioLibrarySession::AudioLibrarySession(const QString& programFolder, SourceFormats formats)
{
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 0);
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    // The FLAC plug-in first: a stream is decoded by the first plug-in that takes its file.
    FPluginLoaded = loadPlugin(programFolder, FlacPluginName);
    if (formats == SourceFormats::FlacWavAiff)
        FPluginLoaded = loadPlugin(programFolder, PcmPluginName) && FPluginLoaded;
}

AudioLibrarySession::~AudioLibrarySession()
{
    BASS_PluginFree(0);
    BASS_Free();
}
