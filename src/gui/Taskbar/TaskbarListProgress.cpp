/*
 * Shows batch progress on a window's taskbar button through a shell COM object. An instance exists
 * only once that object is created and initialised, so the other methods use the pointer without
 * checking it. The instance owns one reference and gives it up in its destructor.
 */
#include "TaskbarListProgress.h"

#include <shobjidl.h>
#include <versionhelpers.h>

std::unique_ptr<TaskbarListProgress> TaskbarListProgress::create(HWND window)
{
    if (!IsWindows7OrGreater())
        return nullptr;
    ITaskbarList3* taskbarList = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_ITaskbarList3, reinterpret_cast<void**>(&taskbarList))) ||
        taskbarList == nullptr)
        return nullptr;
    // The object must be initialised before any other call on it.
    if (FAILED(taskbarList->HrInit())) {
        // No instance owns the reference yet, so it is given back here.
        taskbarList->Release();
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<TaskbarListProgress>(new TaskbarListProgress(window, taskbarList));
}

TaskbarListProgress::TaskbarListProgress(HWND window, ITaskbarList3* taskbar)
    : FWindow(window), FTaskbarList(taskbar)
{
}

TaskbarListProgress::~TaskbarListProgress()
{
    FTaskbarList->Release();
}

// Negative counts become 0 before the cast; -1 would otherwise turn into the largest unsigned
// value.
void TaskbarListProgress::setProgressValue(std::int64_t completed, std::int64_t total)
{
    // The shell takes unsigned values and shows anything past the total as full.
    const ULONGLONG done = completed > 0 ? static_cast<ULONGLONG>(completed) : 0;
    const ULONGLONG whole = total > 0 ? static_cast<ULONGLONG>(total) : 0;
    FTaskbarList->SetProgressValue(FWindow, done, whole);
}

void TaskbarListProgress::setNoProgress()
{
    FTaskbarList->SetProgressState(FWindow, TBPF_NOPROGRESS);
}
