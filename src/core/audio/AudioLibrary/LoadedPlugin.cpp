/*
 * Maps a shared library, asks its entry function for the decoder table and checks that table
 * before an object takes over the handle. A rejected library is unmapped at once; an accepted one
 * when the last reference to its object goes.
 */
#include "audio/AudioLibrary/LoadedPlugin.h"

#include "audio/AudioLibrary/Platform.h"

namespace quenby::audio {

std::shared_ptr<LoadedPlugin> LoadedPlugin::load(const std::string& utf8Path, LoadError& error)
{
    void* library = platform::loadLibrary(utf8Path);
    if (library == nullptr) {
        error = LoadError::CannotLoad;
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<QuenbyGetDecoderFn>(platform::librarySymbol(library, QUENBY_DECODER_ENTRY));
    const QuenbyDecoderApi* api = entry != nullptr ? entry() : nullptr;
    // The version is compared before the function pointers are read, since another version may lay
    // out the table differently.
    if (api == nullptr || api->abiVersion != QUENBY_DECODER_ABI_VERSION || api->open == nullptr ||
        api->read == nullptr || api->close == nullptr || api->vorbisComments == nullptr ||
        api->picture == nullptr) {
        platform::unloadLibrary(library);
        error = LoadError::NotAPlugin;
        return nullptr;
    }
    error = LoadError::None;
    return std::shared_ptr<LoadedPlugin>(new LoadedPlugin(library, api));
}

LoadedPlugin::~LoadedPlugin()
{
    platform::unloadLibrary(FLibrary);
}

} // namespace quenby::audio
