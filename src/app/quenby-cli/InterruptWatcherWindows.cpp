#include "InterruptWatcher.h"

#include <QMetaObject>

#include <csignal>

#include <windows.h>

namespace {

InterruptWatcher* watcher = nullptr;

// Runs on a thread of the system's: the watcher hears of it through its event loop.
BOOL WINAPI onConsoleEvent(DWORD Event)
{
    const int signal = Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        watcher, [signal] { watcher->notice(signal); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* Parent) : QObject(Parent)
{
    watcher = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    watcher = nullptr;
}
