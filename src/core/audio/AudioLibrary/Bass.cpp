// The library's entry points: handle tables, argument checks and error codes around the plug-ins
// (LoadedPlugin) and the streams (Stream).

#include "audio/AudioLibrary/bass.h"

#include "audio/AudioLibrary/ErrorCode.h"
#include "audio/AudioLibrary/LoadedPlugin.h"
#include "audio/AudioLibrary/Stream.h"
#include "audio/AudioLibrary/Utf16.h"

#include "audio/AudioLibrary/Platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace quenby::audio;

namespace {

// The state shared by the entry points, with mutex guarding the other members. No function here
// takes a stream's own lock while holding this one, so a thread busy inside a stream can still
// reach the tables.
struct Library
{
    std::mutex mutex;
    bool initialised = false;
    // One counter for both tables, so that a stream handle never equals a plug-in handle.
    DWORD lastHandle = 0;
    // The map is sorted by handle, so BASS_StreamCreateFile offers a file to the plug-ins in the
    // order they were loaded, until the handle counter wraps.
    std::map<HPLUGIN, std::shared_ptr<LoadedPlugin>> plugins;
    std::map<HSTREAM, std::shared_ptr<Stream>> streams;

    // The caller holds mutex. 0 is skipped because it is the failure value of the creating calls
    // and means "all plug-ins" to BASS_PluginFree. When the counter wraps from its highest value
    // to 0, the loop goes on to 1, or to 2 if 1 is still in use.
    DWORD newHandle()
    {
        do
            ++lastHandle;
        while (lastHandle == 0 || plugins.count(lastHandle) != 0 || streams.count(lastHandle) != 0);
        return lastHandle;
    }
};

Library& library()
{
    // Never destroyed: a stream still open at exit must not call into an attachment whose own
    // statics are already gone. The operating system reclaims it all.
    static Library* const Instance = new Library;
    return *Instance;
}

// Returns a shared reference, not a bare pointer: the table lock is released on return, and
// another thread may then erase the entry while the caller still works on the stream.
std::shared_ptr<Stream> findStream(DWORD handle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.streams.find(handle);
    return it == lib.streams.end() ? nullptr : it->second;
}

// file must not be null; the callers check it first. Without BASS_UNICODE the bytes are taken
// unchanged, and the platform layer reads them as UTF-8. Building the string may throw
// std::bad_alloc, so callers run this inside their try block.
std::string fileName(const void* file, DWORD flags)
{
    return (flags & BASS_UNICODE) != 0 ? utf16ToUtf8(static_cast<const char16_t*>(file))
                                       : std::string(static_cast<const char*>(file));
}

// Frees the streams outside the table lock: an attachment's onFree may take its time (an encoder
// is waited for) or call back into the library.
void freeStreams(const std::vector<std::shared_ptr<Stream>>& streams)
{
    for (const auto& stream : streams) {
        std::lock_guard lock(stream->mutex());
        stream->free();
    }
}

// Runs body on the stream under its lock; a handle that is unknown or already freed fails with
// BASS_ERROR_HANDLE and returns failed.
template <typename T, typename Body> T withStream(DWORD handle, T failed, Body body)
{
    const std::shared_ptr<Stream> stream = findStream(handle);
    if (!stream)
        return fail(BASS_ERROR_HANDLE, failed);
    std::lock_guard lock(stream->mutex());
    // Between the lookup and this lock another thread may have freed the stream. Its object still
    // exists through the shared reference, but it must not be used any more.
    if (stream->isFreed())
        return fail(BASS_ERROR_HANDLE, failed);
    return body(*stream);
}

} // namespace

BOOL BASS_SetConfig(DWORD option, DWORD)
{
    // Decoding streams never play, so the update period has nothing to govern; it is accepted.
    if (option != BASS_CONFIG_UPDATEPERIOD)
        return fail(BASS_ERROR_ILLPARAM, BASSFALSE);
    return fail(BASS_OK, BASSTRUE);
}

BOOL BASS_Init(int, DWORD, DWORD, void*, const void*)
{
    // There is no output device: every device number means "no sound".
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.initialised)
        return fail(BASS_ERROR_ALREADY, BASSFALSE);
    lib.initialised = true;
    return fail(BASS_OK, BASSTRUE);
}

// Ends the session: open streams are freed and plug-ins released, and BASS_Init may be called
// again. lastHandle keeps its value, so handles from before are not handed out again until the
// counter wraps.
BOOL BASS_Free()
{
    Library& lib = library();
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT, BASSFALSE);
        lib.initialised = false;
        // The references move out of the table so that the streams outlive the clear below and can
        // be freed once the lock is gone.
        for (auto& [handle, stream] : lib.streams)
            streams.push_back(std::move(stream));
        lib.streams.clear();
        // Drops the table's references only. A plug-in that a collected stream still decodes with
        // stays mapped until that stream lets go of it.
        lib.plugins.clear();
    }
    freeStreams(streams);
    return fail(BASS_OK, BASSTRUE);
}

int BASS_ErrorGetCode()
{
    return lastError();
}

// Works without BASS_Init, as it does not look at initialised. The library is loaded before the
// table is locked, so a slow load does not hold up other threads.
HPLUGIN BASS_PluginLoad(const void* file, DWORD flags)
{
    if (file == nullptr)
        return fail(BASS_ERROR_ILLPARAM, HPLUGIN(0));
    LoadedPlugin::LoadError error = LoadedPlugin::LoadError::None;
    std::shared_ptr<LoadedPlugin> plugin;
    try {
        plugin = LoadedPlugin::load(fileName(file, flags), error);
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HPLUGIN(0));
    }
    if (!plugin)
        return fail(error == LoadedPlugin::LoadError::CannotLoad ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM,
                    HPLUGIN(0));
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    for (const auto& [handle, loaded] : lib.plugins) {
        // A second load of the same library yields the same system handle, so duplicates are found
        // even under another spelling of the path. Returning destroys the new object, which gives
        // back the extra load; the first one stays mapped.
        if (loaded->library() == plugin->library())
            return fail(BASS_ERROR_ALREADY, HPLUGIN(0));
    }
    const HPLUGIN handle = lib.newHandle();
    lib.plugins.emplace(handle, std::move(plugin));
    return fail(BASS_OK, handle);
}

BOOL BASS_PluginFree(HPLUGIN handle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Handle 0 releases every plug-in and succeeds even when none is loaded.
    if (handle == 0) {
        lib.plugins.clear();
        return fail(BASS_OK, BASSTRUE);
    }
    if (lib.plugins.erase(handle) == 0)
        return fail(BASS_ERROR_HANDLE, BASSFALSE);
    return fail(BASS_OK, BASSTRUE);
}

// Opens a file with the first plug-in that accepts it. Only whole files by name and decoding
// streams are supported, so memory sources, offsets, lengths and a missing BASS_STREAM_DECODE are
// refused.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    if (mem != BASSFALSE || file == nullptr || offset != 0 || length != 0 ||
        (flags & BASS_STREAM_DECODE) == 0)
        return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    Library& lib = library();
    // A copy of the references lets the file be opened without the table lock, and keeps each
    // plug-in mapped even if BASS_PluginFree runs meanwhile.
    std::vector<std::shared_ptr<LoadedPlugin>> plugins;
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT, HSTREAM(0));
        for (const auto& [handle, plugin] : lib.plugins)
            plugins.push_back(plugin);
    }
    try {
        const std::string path = fileName(file, flags);
        // Checked up front so that an unreadable file gives BASS_ERROR_FILEOPEN, while
        // BASS_ERROR_FILEFORM is left for a file that no plug-in takes.
        if (!platform::isReadableFile(path))
            return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
        for (const auto& plugin : plugins) {
            QuenbyDecoderFormat format{};
            // BASS_SAMPLE_KEEP16 counts only together with BASS_SAMPLE_FLOAT: neither flag or
            // KEEP16 alone asks for 16-bit, FLOAT alone for float, and both leave the choice to
            // the decoder.
            const std::uint32_t asked = (flags & BASS_SAMPLE_FLOAT) == 0    ? QUENBY_SAMPLE_INT16
                                        : (flags & BASS_SAMPLE_KEEP16) != 0 ? QUENBY_SAMPLE_SOURCE
                                                                            : QUENBY_SAMPLE_FLOAT;
            void* decoder = plugin->api().open(path.c_str(), asked, &format);
            if (decoder == nullptr)
                continue;
            const bool floats = format.sampleFormat == QUENBY_SAMPLE_FLOAT;
            // The decoder's answer is verified, not assumed: one or two channels, a known rate,
            // and the sample format asked for. Asked for FLOAT but delivering INT16, floats is
            // false where true is expected, so the next plug-in is tried. With
            // QUENBY_SAMPLE_SOURCE either form passes.
            if ((format.channels != 1 && format.channels != 2) || format.sampleRate == 0 ||
                (asked != QUENBY_SAMPLE_SOURCE && floats != (asked == QUENBY_SAMPLE_FLOAT))) {
                plugin->api().close(decoder);
                continue;
            }
            std::shared_ptr<Stream> stream;
            try {
                stream =
                    std::make_shared<Stream>(plugin, decoder, format, floats, (flags & BASS_ASYNCFILE) != 0);
            } catch (...) {
                // Until a Stream has been constructed nothing else owns the decoder, so it is
                // closed here before the exception travels on to the outer handler.
                plugin->api().close(decoder);
                throw;
            }
            std::lock_guard lock(lib.mutex);
            // Tested again because the lock was not held while the file was opened: BASS_Free may
            // have run since, and a stream added now would have escaped its clean-up.
            if (!lib.initialised)
                return fail(BASS_ERROR_INIT, HSTREAM(0));
            const HSTREAM handle = lib.newHandle();
            lib.streams.emplace(handle, std::move(stream));
            return fail(BASS_OK, handle);
        }
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HSTREAM(0));
    }
    return fail(BASS_ERROR_FILEFORM, HSTREAM(0));
}

// The entry leaves the table first, so no new call can find the stream. A call already inside it
// finishes before freeStreams gets the stream's lock, and one still waiting then finds it freed.
BOOL BASS_StreamFree(HSTREAM handle)
{
    Library& lib = library();
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(lib.mutex);
        const auto it = lib.streams.find(handle);
        if (it == lib.streams.end())
            return fail(BASS_ERROR_HANDLE, BASSFALSE);
        stream = std::move(it->second);
        lib.streams.erase(it);
    }
    freeStreams({stream});
    return fail(BASS_OK, BASSTRUE);
}

// A bad handle also reads as stopped; only BASS_ErrorGetCode tells it from a stream that has
// ended.
DWORD BASS_ChannelIsActive(DWORD handle)
{
    return withStream(handle, BASS_ACTIVE_STOPPED, [](Stream& stream) {
        return fail(BASS_OK, stream.isActive() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED);
    });
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    // All bits set, the largest DWORD, so that a failure cannot be mistaken for a count of 0
    // bytes.
    constexpr auto Failed = static_cast<DWORD>(-1);
    if (buffer == nullptr)
        return fail(BASS_ERROR_ILLPARAM, Failed);
    return withStream(handle, Failed, [&](Stream& stream) {
        int error = BASS_OK;
        // read reports its outcome through error, which is recorded along with the count; a
        // successful read thus resets the thread's last error to BASS_OK.
        const DWORD got = stream.read(buffer, length, error, handle);
        return fail(error, got);
    });
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    constexpr auto Failed = static_cast<QWORD>(-1);
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_ILLPARAM, Failed);
    return withStream(handle, Failed, [](Stream& stream) { return fail(BASS_OK, stream.position()); });
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    constexpr auto Failed = static_cast<QWORD>(-1);
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_ILLPARAM, Failed);
    return withStream(handle, Failed, [](Stream& stream) { return fail(BASS_OK, stream.length()); });
}

// The decoder's state is the return value, not the last error, which becomes BASS_OK for a valid
// handle. A bad handle gives BASS_ERROR_HANDLE in both.
int BASS_ChannelGetDecodeError(DWORD handle)
{
    return withStream(handle, BASS_ERROR_HANDLE, [](Stream& stream) {
        return fail(BASS_OK, stream.hasDecodeError() ? BASS_ERROR_DECODE : BASS_OK);
    });
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info)
{
    if (info == nullptr)
        return fail(BASS_ERROR_ILLPARAM, BASSFALSE);
    return withStream(handle, BASSFALSE, [&](Stream& stream) {
        info->freq = stream.format().sampleRate;
        info->chans = stream.format().channels;
        // Tells what is delivered, not what was asked for. With FLOAT and KEEP16 set at creation,
        // a 16-bit source gives 0 here and a 24-bit one BASS_SAMPLE_FLOAT, so the caller must look
        // here before reading samples.
        info->flags = stream.isFloat() ? BASS_SAMPLE_FLOAT : 0;
        info->origres = stream.format().sourceBits;
        return fail(BASS_OK, BASSTRUE);
    });
}

BOOL BASS_ChannelSetAttachment(DWORD handle, const BASS_STREAM_ATTACHMENT* attachment)
{
    if (attachment == nullptr)
        return fail(BASS_ERROR_ILLPARAM, BASSFALSE);
    return withStream(handle, BASSFALSE, [&](Stream& stream) {
        // A stream takes one attachment; a second is refused, not swapped in.
        if (stream.hasAttachment())
            return fail(BASS_ERROR_ALREADY, BASSFALSE);
        stream.attach(*attachment);
        return fail(BASS_OK, BASSTRUE);
    });
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority)
{
    if (proc == nullptr)
        return fail(BASS_ERROR_ILLPARAM, HDSP(0));
    return withStream(handle, HDSP(0), [&](Stream& stream) {
        // withStream catches nothing, so running out of memory is turned into an error code here,
        // before it can leave the library's interface.
        try {
            return fail(BASS_OK, stream.addHook(proc, user, priority));
        } catch (const std::bad_alloc&) {
            return fail(BASS_ERROR_MEM, HDSP(0));
        }
    });
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    return withStream(handle, static_cast<const char*>(nullptr), [&](Stream& stream) {
        const char* found = stream.tags(tags);
        return fail(found != nullptr ? BASS_OK : BASS_ERROR_NOTAVAIL, found);
    });
}
