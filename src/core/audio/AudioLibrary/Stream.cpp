/*
 * Serves decoded bytes through a small buffer filled before the caller asks for them. The
 * constructor primes it; read() drains it, decodes the rest straight into the caller's memory, and
 * refills it before returning. pull() does the fetching and latches FEnd, after which the decoder
 * is not asked for audio again. Hooks then run over the finished block, and the attachment sees
 * what they left.
 */
#include "audio/AudioLibrary/Stream.h"

#include "audio/AudioLibrary/LoadedPlugin.h"

#include <algorithm>
#include <cstring>

namespace quenby::audio {

namespace {
// Large enough that most blocks are served by one decoder call, small enough to stay cheap.
constexpr size_t ReadAheadBytes = 8192;
} // namespace

Stream::Stream(std::shared_ptr<const LoadedPlugin> plugin, void* decoder, const QuenbyDecoderFormat& format,
               bool floats, bool decodeAhead)
    : FPlugin(std::move(plugin)), FDecoder(decoder), FFormat(format), FFloat(floats), FAhead(ReadAheadBytes)
{
    if (decodeAhead)
        FReadAhead = std::make_unique<ReadAhead>(
            [api = &FPlugin->api(), decoder](unsigned char* buffer, std::size_t length) {
                return api->read(decoder, buffer, static_cast<DWORD>(length));
            });
    // Reading ahead at once makes a stream without audio inactive from the start.
    FAheadEnd = pull(FAhead.data(), static_cast<DWORD>(FAhead.size()));
}

Stream::~Stream()
{
    free();
}

void Stream::free()
{
    if (FDecoder == nullptr)
        return;
    if (FAttachment && FAttachment->onFree != nullptr)
        FAttachment->onFree(FAttachment->context);
    FAttachment.reset();
    // The thread must be gone before close(): it may still be inside a read that uses FDecoder,
    // and the ReadAhead destructor waits for that.
    FReadAhead.reset();
    FPlugin->api().close(FDecoder);
    FDecoder = nullptr;
}

DWORD Stream::pull(unsigned char* buffer, DWORD length)
{
    if (FEnd != End::None || FDecoder == nullptr)
        return 0;
    const int64_t got =
        FReadAhead ? FReadAhead->read(buffer, length) : FPlugin->api().read(FDecoder, buffer, length);
    if (got > 0 && got <= static_cast<int64_t>(length))
        return static_cast<DWORD>(got);
    // Anything but a clean end, including a count the buffer cannot hold, is damage.
    FEnd = got == 0 ? End::Clean : End::Damaged;
    return 0;
}

bool Stream::isActive() const
{
    // Both halves matter: FEnd may already be set while buffered bytes still wait to be taken.
    return FAheadBegin < FAheadEnd || FEnd == End::None;
}

HDSP Stream::addHook(DSPPROC* proc, void* user, int priority)
{
    // Finds the first hook of strictly lower priority, so equals keep their order: adding 5 to 9,
    // 5, 0 gives 9, 5, 5, 0.
    const auto later = std::find_if(FHooks.begin(), FHooks.end(),
                                    [priority](const Hook& hook) { return hook.priority < priority; });
    // Hooks are only ever added, so the count plus one cannot repeat, and 0 stays free to mean
    // failure.
    const HDSP handle = static_cast<HDSP>(FHooks.size() + 1);
    FHooks.insert(later, Hook{handle, proc, user, priority});
    return handle;
}

DWORD Stream::read(void* buffer, DWORD length, int& error, DWORD channel)
{
    if (!isActive()) {
        error = FEnd == End::Damaged ? BASS_ERROR_DECODE : BASS_ERROR_ENDED;
        return static_cast<DWORD>(-1);
    }
    const DWORD frameBytes = FFormat.channels * (FFloat ? 4 : 2);
    // Stereo 16-bit has 4-byte frames, so a request for 1023 bytes becomes 1020.
    length -= length % frameBytes;
    auto* out = static_cast<unsigned char*>(buffer);

    DWORD done = static_cast<DWORD>(std::min<size_t>(length, FAheadEnd - FAheadBegin));
    std::memcpy(out, FAhead.data() + FAheadBegin, done);
    FAheadBegin += done;
    // One pull may deliver less than asked, so this repeats until the block is full or the end is
    // latched.
    while (done < length && FEnd == End::None)
        done += pull(out + done, length - done);
    // The refill waits until the buffer is drained, as it overwrites from the front. At the end it
    // yields 0, leaving begin and end equal, which makes isActive() false at once.
    if (FAheadBegin == FAheadEnd) {
        FAheadBegin = 0;
        FAheadEnd = pull(FAhead.data(), static_cast<DWORD>(FAhead.size()));
    }

    FPosition += done;
    error = BASS_OK;
    if (done > 0) {
        for (const Hook& hook : FHooks)
            hook.proc(hook.handle, channel, out, done, hook.user);
    }
    if (done > 0 && FAttachment && FAttachment->onData != nullptr)
        FAttachment->onData(FAttachment->context, out, done);
    return done;
}

const char* Stream::tags(DWORD kind)
{
    if (FDecoder == nullptr)
        return nullptr;
    // The decoder's other calls never meet a read on the thread ahead.
    if (FReadAhead)
        return FReadAhead->whileIdle([&] { return decoderTags(kind); });
    return decoderTags(kind);
}

const char* Stream::decoderTags(DWORD kind)
{
    if (kind == BASS_TAG_OGG)
        return FPlugin->api().vorbisComments(FDecoder);
    if (kind < BASS_TAG_FLAC_PICTURE || kind - BASS_TAG_FLAC_PICTURE >= 0x1000)
        return nullptr;
    const DWORD index = kind - BASS_TAG_FLAC_PICTURE;
    const QuenbyDecoderPicture* picture = FPlugin->api().picture(FDecoder, index);
    if (picture == nullptr)
        return nullptr;
    // For an index asked for before, try_emplace keeps the existing record, so a pointer handed
    // out earlier still points to the same contents.
    const auto [record, added] =
        FPictures.try_emplace(index, TAG_FLAC_PICTURE{picture->type, picture->mimeType, picture->description,
                                                      picture->width, picture->height, picture->depth,
                                                      picture->colors, picture->length, picture->data});
    return reinterpret_cast<const char*>(&record->second);
}

} // namespace quenby::audio
