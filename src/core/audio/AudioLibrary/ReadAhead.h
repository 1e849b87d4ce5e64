#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quenby::audio {

// A decoder read on a thread of its own, a few blocks ahead of its reader, so that decoding runs
// beside whatever the reader does with the blocks (an encoder). What the reader gets is what the
// decoder gave, in order, with its end: the same as reading the decoder directly.
class ReadAhead
{
public:
    // As a plug-in's read: the bytes written into buffer (at most length), 0 at the clean end,
    // negative on damage.
    using Read = std::function<std::int64_t(unsigned char* buffer, std::size_t length)>;

    explicit ReadAhead(Read read);
    // Stops the thread once its read in progress returns; the decoder may be closed then.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // As Read, waiting for the thread when nothing is ahead; once at the end, the end again.
    std::int64_t read(unsigned char* buffer, std::size_t length);
    // Runs f while the decoder is not being read, for its other calls (tags, pictures).
    template <class F> auto whileIdle(F f)
    {
        const std::lock_guard lock(FDecoderMutex);
        return f();
    }

private:
    struct Block
    {
        std::vector<unsigned char> data;
        std::int64_t got = 0; // as Read returned it
        std::size_t taken = 0;
    };

    void run();

    Read FRead;
    std::mutex FDecoderMutex; // held while the decoder reads
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<Block> FBlocks; // decoded, not yet taken whole; the last is the end once reached
    std::vector<std::vector<unsigned char>> FSpare; // the buffers of blocks taken whole
    bool FStop = false;
    std::thread FThread; // last: started once the rest is made
};

} // namespace quenby::audio
