#pragma once

// Windows only, written against the Win32 API alone.

#include "TaskbarProgress.h"

#include <windows.h>

#include <memory>

struct ITaskbarList3;

// Progress on the taskbar button of one window through the shell's ITaskbarList3. Needs COM
// initialised on the calling thread and the window's taskbar button created.
class TaskbarListProgress : public TaskbarProgress
{
public:
    // Null on systems older than Windows 7 (6.1) or when the shell object cannot be created.
    static std::unique_ptr<TaskbarListProgress> create(HWND window);
    ~TaskbarListProgress() override;

    TaskbarListProgress(const TaskbarListProgress&) = delete;
    TaskbarListProgress& operator=(const TaskbarListProgress&) = delete;

    void setProgressValue(std::int64_t completed, std::int64_t total) override;
    void setNoProgress() override;

private:
    TaskbarListProgress(HWND window, ITaskbarList3* taskbar);

    HWND FWindow;
    ITaskbarList3* FTaskbarList;
};
