#include "TaskbarListProgress.h"

#include <shobjidl.h>
#include <versionhelpers.h>

std::unique_ptr<TaskbarListProgress> TaskbarListProgress::Create(HWND Window)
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
        taskbarList->Release();
        return nullptr;
    }
    return std::unique_ptr<TaskbarListProgress>(new TaskbarListProgress(Window, taskbarList));
}

TaskbarListProgress::TaskbarListProgress(HWND Window, ITaskbarList3* Taskbar)
    : FWindow(Window), FTaskbarList(Taskbar)
{
}

TaskbarListProgress::~TaskbarListProgress()
{
    FTaskbarList->Release();
}

void TaskbarListProgress::setProgressValue(std::int64_t Completed, std::int64_t Total)
{
    // The shell takes unsigned values and shows anything past the total as full.
    const ULONGLONG completed = Completed > 0 ? static_cast<ULONGLONG>(Completed) : 0;
    const ULONGLONG total = Total > 0 ? static_cast<ULONGLONG>(Total) : 0;
    FTaskbarList->SetProgressValue(FWindow, completed, total);
}

void TaskbarListProgress::setNoProgress()
{
    FTaskbarList->SetProgressState(FWindow, TBPF_NOPROGRESS);
}
