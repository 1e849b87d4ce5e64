#include "audio/AudioLibrary/ReadAhead.h"

#include <algorithm>

namespace quenby::audio {

namespace {
// Blocks of a size a FLAC frame or two fill, few enough that a stream holds little memory.
constexpr std::size_t BlockBytes = 64 * 1024;
constexpr std::size_t BlocksAhead = 4;
} // namespace

ReadAhead::ReadAhead(Read read) : FRead(std::move(read)), FThread(&ReadAhead::run, this) {}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void ReadAhead::run()
{
    for (;;) {
        Block block;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return FStop || FBlocks.size() < BlocksAhead; });
            if (FStop)
                return;
            // A block the reader has taken whole serves again: no allocation per block.
            if (!FSpare.empty()) {
                block.data = std::move(FSpare.back());
                FSpare.pop_back();
            }
        }
        block.data.resize(BlockBytes);
        {
            const std::lock_guard decoding(FDecoderMutex);
            block.got = FRead(block.data.data(), block.data.size());
        }
        // A count the block cannot hold is damage, as from the decoder read directly.
        if (block.got > static_cast<std::int64_t>(block.data.size()))
            block.got = -1;
        const bool ended = block.got <= 0;
        {
            const std::lock_guard lock(FMutex);
            FBlocks.push_back(std::move(block));
        }
        FChanged.notify_all();
        if (ended)
            return;
    }
}

std::int64_t ReadAhead::read(unsigned char* buffer, std::size_t length)
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FBlocks.empty(); });
    Block& block = FBlocks.front();
    if (block.got <= 0)
        return block.got;
    const std::size_t count = std::min(length, static_cast<std::size_t>(block.got) - block.taken);
    std::copy_n(block.data.data() + block.taken, count, buffer);
    block.taken += count;
    if (block.taken == static_cast<std::size_t>(block.got)) {
        FSpare.push_back(std::move(block.data));
        FBlocks.pop_front();
        lock.unlock();
        FChanged.notify_all();
    }
    return static_cast<std::int64_t>(count);
}

} // namespace quenby::audio
