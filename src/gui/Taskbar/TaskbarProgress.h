#pragma once

#include <cstdint>

// The progress shown on the program's taskbar button (or launcher entry) during a batch.
class TaskbarProgress
{
public:
    virtual ~TaskbarProgress() = default;

    // Shows Completed of Total; the first call leaves the no-progress state.
    virtual void setProgressValue(std::int64_t completed, std::int64_t total) = 0;
    // Back to no progress shown.
    virtual void setNoProgress() = 0;
};
