// The C entry point of the plug-in.

#include "audio/AudioLibrary/DecoderPluginEntry.h"
#include "audio/FlacPlugin/FlacDecoder.h"

extern "C" QUENBY_PLUGIN_EXPORT const QuenbyDecoderApi* QuenbyGetDecoder(void)
{
    return &quenby::audio::DecoderPluginEntry<quenby::flac::FlacDecoder>::Api;
}
