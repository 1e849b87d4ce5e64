// The add-on's entry points: the table of encoders, argument checks and error codes around
// Encoder and the platform's EncoderProcess.

#include "encoding/EncoderAddOn/bassenc.h"

#include "audio/AudioLibrary/ErrorCode.h"
#include "audio/AudioLibrary/Utf16.h"
#include "encoding/EncoderAddOn/AttachedEncoder.h"
#include "encoding/EncoderAddOn/Encoder.h"
#include "encoding/EncoderAddOn/ProgramEncoderStart.h"
#include "encoding/EncoderAddOn/WindowsCommandLine.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

using quenby::audio::fail;

namespace {

// Encoder handles live in a range of their own, so that BASS_Encode_IsActive can take a stream
// handle or an encoder handle without mistaking one for the other.
constexpr HENCODE FirstHandle = 0x40000001;

struct Entry
{
    std::unique_ptr<AttachedEncoder> encoder;
    ENCODEEXITPROC* exitNotify = nullptr;
    void* exitUser = nullptr;
};

struct Registry
{
    std::mutex mutex;
    HENCODE lastHandle = FirstHandle - 1;
    std::map<HENCODE, Entry> encoders;
    // Encoders taken out of the table while their stream is freed and they are waited for: a
    // stop still reaches them.
    std::map<HENCODE, AttachedEncoder*> finishing;

    AttachedEncoder* findRunning(DWORD handle)
    {
        const auto it = find(handle);
        if (it != encoders.end())
            return it->second.encoder.get();
        for (const auto& [encoderHandle, encoder] : finishing) {
            if (encoderHandle == handle || encoder->stream() == handle)
                return encoder;
        }
        return nullptr;
    }

    // handle may name the encoder or its stream.
    std::map<HENCODE, Entry>::iterator find(DWORD handle)
    {
        auto it = encoders.find(handle);
        if (it != encoders.end())
            return it;
        for (it = encoders.begin(); it != encoders.end(); ++it) {
            if (it->second.encoder->stream() == handle)
                return it;
        }
        return it;
    }
};

Registry& registry()
{
    // Never destroyed, like the library's own tables: a stream freed late (BASS_Free from another
    // static's destructor) still finds it. An encoder left running at exit sees the end of its
    // input when the process ends and finishes by itself.
    static Registry* const Instance = new Registry;
    return *Instance;
}

void onData(void* context, const void* buffer, DWORD length)
{
    static_cast<AttachedEncoder*>(context)->feed(buffer, length);
}

// The stream is being freed: close the encoder's input, wait for it and tell how it ended.
void onFree(void* context)
{
    Registry& reg = registry();
    HENCODE handle = 0;
    Entry entry;
    {
        std::lock_guard lock(reg.mutex);
        for (auto it = reg.encoders.begin(); it != reg.encoders.end(); ++it) {
            if (it->second.encoder.get() == context) {
                handle = it->first;
                entry = std::move(it->second);
                reg.encoders.erase(it);
                reg.finishing.emplace(handle, entry.encoder.get());
                break;
            }
        }
    }
    if (!entry.encoder)
        return;
    const BASS_ENCODE_EXIT exit = entry.encoder->release();
    {
        std::lock_guard lock(reg.mutex);
        reg.finishing.erase(handle);
    }
    if (entry.exitNotify != nullptr)
        entry.exitNotify(handle, &exit, entry.exitUser);
}

} // namespace

namespace {

thread_local int lastSystemError = 0;

} // namespace

HENCODE BASS_Encode_Start(DWORD handle, const void* cmdline, DWORD flags, ENCODEPROC* proc, void* user)
{
    (void)user; // belongs to proc, which must be null
    if (proc != nullptr)
        return fail(BASS_ERROR_ILLPARAM, HENCODE(0));
    return BASS_Encode_StartWithOutput(handle, cmdline, flags, -1);
}

int BASS_Encode_GetSystemError()
{
    return lastSystemError;
}

HENCODE BASS_Encode_StartWithOutput(DWORD handle, const void* cmdline, DWORD flags, int output)
{
    lastSystemError = 0;
    constexpr DWORD Required = BASS_ENCODE_AIFF | BASS_ENCODE_AUTOFREE;
    if (cmdline == nullptr || (flags & Required) != Required || (flags & ~(Required | BASS_UNICODE)) != 0)
        return fail(BASS_ERROR_ILLPARAM, HENCODE(0));
    try {
        const std::string commandLine =
            (flags & BASS_UNICODE) != 0 ? quenby::audio::utf16ToUtf8(static_cast<const char16_t*>(cmdline))
                                        : std::string(static_cast<const char*>(cmdline));
        return startProgramEncoder(handle, splitWindowsCommandLine(commandLine), output);
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HENCODE(0));
    }
}

HENCODE startProgramEncoder(DWORD stream, const std::vector<std::string>& arguments, int output)
{
    lastSystemError = 0;
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(stream, &info))
        return 0; // the library has set the error
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        if (reg.find(stream) != reg.encoders.end())
            return fail(BASS_ERROR_ALREADY, HENCODE(0));
    }

    try {
        EncoderStartFailure failure;
        std::unique_ptr<EncoderProcess> process = startEncoderProcess(arguments, output, failure);
        if (!process) {
            lastSystemError = failure.systemError;
            return fail(failure.kind == EncoderStartError::ProgramNotFound ? BASS_ERROR_FILEOPEN
                                                                           : BASS_ERROR_CREATE,
                        HENCODE(0));
        }

        auto encoder = std::make_unique<Encoder>(stream, std::move(process));
        // Before any sample; if the encoder has already gone, BASS_Encode_IsActive will say so.
        encoder->writeHeader(info);
        return attachEncoder(std::move(encoder));
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HENCODE(0));
    }
}

HENCODE attachEncoder(std::unique_ptr<AttachedEncoder> encoder)
{
    Registry& reg = registry();
    AttachedEncoder* context = encoder.get();
    const DWORD stream = encoder->stream();
    HENCODE encoderHandle = 0;
    {
        std::lock_guard lock(reg.mutex);
        if (reg.find(stream) == reg.encoders.end()) {
            encoderHandle = ++reg.lastHandle;
            reg.encoders.emplace(encoderHandle, Entry{std::move(encoder)});
        }
    }
    if (encoderHandle == 0) {
        // Outside the lock: releasing a program waits for it.
        encoder->release();
        return fail(BASS_ERROR_ALREADY, HENCODE(0));
    }
    const BASS_STREAM_ATTACHMENT attachment{onData, onFree, context};
    if (!BASS_ChannelSetAttachment(stream, &attachment)) {
        const int attachError = BASS_ErrorGetCode();
        onFree(context);
        return fail(attachError, HENCODE(0));
    }
    return fail(BASS_OK, encoderHandle);
}

DWORD BASS_Encode_IsActive(DWORD handle)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.find(handle);
    if (it == reg.encoders.end())
        return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    return fail(BASS_OK, it->second.encoder->isActive() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED);
}

BOOL BASS_Encode_SetExitNotify(HENCODE handle, ENCODEEXITPROC* proc, void* user)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.find(handle);
    if (it == reg.encoders.end())
        return fail(BASS_ERROR_HANDLE, BASSFALSE);
    it->second.exitNotify = proc;
    it->second.exitUser = user;
    return fail(BASS_OK, BASSTRUE);
}

BOOL BASS_Encode_Stop(DWORD handle)
{
    // Under the table's lock only: onFree takes the encoder out under it before releasing it, so
    // the encoder cannot go away meanwhile; the stream's lock, which a blocked feed holds, is not
    // needed.
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    AttachedEncoder* const encoder = reg.findRunning(handle);
    if (encoder == nullptr)
        return fail(BASS_ERROR_HANDLE, BASSFALSE);
    encoder->abort();
    return fail(BASS_OK, BASSTRUE);
}

BOOL BASS_Encode_StopSoon(DWORD handle)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    AttachedEncoder* const encoder = reg.findRunning(handle);
    if (encoder == nullptr)
        return fail(BASS_ERROR_HANDLE, BASSFALSE);
    encoder->hurry();
    return fail(BASS_OK, BASSTRUE);
}
