#include "CreateTaskbarProgress.h"

#include "TaskbarListProgress.h"

#include <QWidget>

std::unique_ptr<TaskbarProgress> CreateTaskbarProgress(QWidget* MainWindow)
{
    // The main window carries the program's taskbar button.
    return TaskbarListProgress::Create(reinterpret_cast<HWND>(MainWindow->winId()));
}
