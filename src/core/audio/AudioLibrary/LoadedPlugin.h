#pragma once

#include "audio/AudioLibrary/DecoderPlugin.h"

#include <memory>
#include <string>

namespace quenby::audio {

// A decoder plug-in loaded into the process. Streams hold a shared reference, so the library
// stays mapped until the last stream that decodes with it is freed, even after BASS_PluginFree.
class LoadedPlugin
{
public:
    enum class LoadError
    {
        None,
        CannotLoad, // missing file or not a loadable library
        NotAPlugin, // no entry point, or an interface version we do not speak
    };

    static std::shared_ptr<LoadedPlugin> load(const std::string& utf8Path, LoadError& error);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    const QuenbyDecoderApi& api() const { return *FApi; }
    // The operating system's handle: the same library loaded twice gives the same value.
    const void* library() const { return FLibrary; }

private:
    LoadedPlugin(void* library, const QuenbyDecoderApi* api) : FLibrary(library), FApi(api) {}

    void* FLibrary;
    const QuenbyDecoderApi* FApi;
};

} // namespace quenby::audio
