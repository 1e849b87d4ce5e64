/*
 * Carries signals from the handler to the event loop: onSignal writes the number into a pipe, and
 * the notifier made by the constructor reads it and calls notice() on the watcher's thread.
 */
#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write a byte: the signal number goes through the pipe to the event loop.
int wakePipe[2] = {-1, -1};

void onSignal(int Signal)
{
    // The handler can run between a failed call and the check of its errno, so write() must not
    // leave a value of its own there.
    const int savedErrno = errno;
    const char number = static_cast<char>(Signal);
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &number, 1);
    errno = savedErrno;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* Parent) : QObject(Parent)
{
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char number = 0;
        // Empties the pipe; as it is non-blocking, read() fails instead of waiting once no byte is
        // left.
        while (read(wakePipe[0], &number, 1) == 1)
            notice(number);
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
}
