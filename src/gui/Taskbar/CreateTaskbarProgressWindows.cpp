#include "CreateTaskbarProgress.h"

#include "TaskbarListProgress.h"

#include <QWidget>

std::unique_ptr<TaskbarProgress> createTaskbarProgress(QWidget* mainWindow)
{
    // The main window carries the program's taskbar button.
    return TaskbarListProgress::create(reinterpret_cast<HWND>(mainWindow->winId()));
}
