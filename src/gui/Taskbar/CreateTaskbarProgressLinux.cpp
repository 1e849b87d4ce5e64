#include "CreateTaskbarProgress.h"

#include "LauncherEntryProgress.h"

#include <QDBusConnection>
#include <QGuiApplication>

std::unique_ptr<TaskbarProgress> createTaskbarProgress(QWidget* /*MainWindow*/)
{
    // The launcher finds the entry by the application's desktop file, not by a window.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString desktopFile = QGuiApplication::desktopFileName();
    if (!bus.isConnected() || desktopFile.isEmpty())
        return nullptr;
    return std::make_unique<LauncherEntryProgress>(bus, QStringLiteral("application://") + desktopFile +
                                                            QStringLiteral(".desktop"));
}
