#pragma once

#include <atomic>
#include <functional>
#include <mutex>

// A request to stop, made from any thread (a Cancel button, a signal handler's watcher). What runs
// at the time may register how to interrupt itself at once (for example an encoder blocked on a
// full pipe); otherwise it looks at requested() between steps.
class CancelRequest
{
public:
    void request();
    bool requested() const { return FRequested.load(std::memory_order_acquire); }

    // Registers how to interrupt the work now running; called at once when a request was already
    // made. Cleared with clearInterrupt() before what it refers to goes away.
    void setInterrupt(std::function<void()> interrupt) const;
    void clearInterrupt() const;

private:
    std::atomic<bool> FRequested{false};
    mutable std::mutex FMutex;
    mutable std::function<void()> FInterrupt;
};
