#pragma once

#include "TaskbarProgress.h"

#include <memory>

class QWidget;

// The taskbar progress of the platform for the button of MainWindow, or null when the desktop
// offers none (no session bus on Linux, a system older than Windows 7, a failed creation).
std::unique_ptr<TaskbarProgress> createTaskbarProgress(QWidget* mainWindow);
