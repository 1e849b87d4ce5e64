// Console events arrive on a thread of their own, which posts the request to the GUI thread and,
// for close, logoff and shutdown, waits for the program to finish its shutdown: the system ends
// the process as soon as the handler returns. The session's end reaches a window program as
// WM_ENDSESSION, which Qt answers by emitting aboutToQuit before the process is ended.

#include "platform/ShutdownSignals/ShutdownSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>

#include <windows.h>

namespace {

ShutdownSignals* instance = nullptr;
// Set when the object goes away, which the program does once its window has closed.
HANDLE finished = nullptr;
// Below the five seconds the system grants a console handler on close.
constexpr DWORD ShutdownWaitMs = 4500;

BOOL WINAPI onConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        QMetaObject::invokeMethod(
            instance,
            [signal = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? SIGINT : SIGTERM] {
                instance->notice(signal);
            },
            Qt::QueuedConnection);
        if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
            WaitForSingleObject(finished, ShutdownWaitMs);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

class ShutdownSignals::Watch
{
};

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent), FWatch(std::make_unique<Watch>())
{
    instance = this;
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
    // Also emitted on an ordinary quit, after the window has closed; the receiver then has
    // nothing left to do.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &ShutdownSignals::shutdownRequested);
}

ShutdownSignals::~ShutdownSignals()
{
    SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
    if (finished != nullptr) {
        SetEvent(finished);
        // The handler thread may still be waiting on it; the process ends right after anyway.
    }
    instance = nullptr;
}

void ShutdownSignals::notice(int signal)
{
    if (FSignal == 0)
        FSignal = signal;
    Q_EMIT shutdownRequested();
}
