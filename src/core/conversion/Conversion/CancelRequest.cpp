/*
 * Delivers a stop request to the registered interrupt, whichever comes first, under one mutex.
 */
#include "conversion/Conversion/CancelRequest.h"

void CancelRequest::request()
{
    std::lock_guard lock(FMutex);
    FRequested.store(true, std::memory_order_release);
    if (FInterrupt)
        FInterrupt();
}

void CancelRequest::setInterrupt(std::function<void()> interrupt) const
{
    std::lock_guard lock(FMutex);
    FInterrupt = std::move(interrupt);
    if (FRequested.load(std::memory_order_acquire) && FInterrupt)
        FInterrupt();
}

void CancelRequest::clearInterrupt() const
{
    // Waits for an interrupt already running under the lock, so none is running afterwards.
    std::lock_guard lock(FMutex);
    FInterrupt = nullptr;
}
