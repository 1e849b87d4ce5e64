// A self-pipe: the signal handler only writes a byte (async-signal-safe), and a socket notifier on
// the pipe's other end emits the Qt signal from the event loop.

#include "platform/ShutdownSignals/ShutdownSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 5> Signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};

// The pipe's write end, for the handler, which cannot reach any object.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

class ShutdownSignals::Watch
{
public:
    std::array<int, 2> pipe{-1, -1};
    std::array<struct sigaction, Signals.size()> previous{};
    std::array<bool, Signals.size()> installed{};
    QSocketNotifier* notifier = nullptr;
};

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent), FWatch(std::make_unique<Watch>())
{
    if (pipe2(FWatch->pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    writeEnd = FWatch->pipe[1];

    FWatch->notifier = new QSocketNotifier(FWatch->pipe[0], QSocketNotifier::Read, this);
    connect(FWatch->notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (read(FWatch->pipe[0], &byte, 1) > 0)
            notice(byte);
    });

    struct sigaction action
    {
    };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        struct sigaction current
        {
        };
        sigaction(Signals[i], nullptr, &current);
        // A signal ignored at start (nohup, a background job) stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        // SA_RESETHAND: a second signal of the same kind takes its default action and ends the
        // process. A broken pipe is raised again by every later write to it (the rest of the output of a
        // program read by "head -1"): it must never end the process, and the write fails with
        // EPIPE instead.
        action.sa_flags = Signals[i] == SIGPIPE ? SA_RESTART : SA_RESTART | SA_RESETHAND;
        FWatch->installed[i] = sigaction(Signals[i], &action, &FWatch->previous[i]) == 0;
    }
}

ShutdownSignals::~ShutdownSignals()
{
    for (std::size_t i = 0; i < Signals.size(); ++i)
        if (FWatch->installed[i])
            sigaction(Signals[i], &FWatch->previous[i], nullptr);
    writeEnd = -1;
    delete FWatch->notifier;
    for (const int fd : FWatch->pipe)
        if (fd >= 0)
            close(fd);
}

void ShutdownSignals::notice(int signal)
{
    if (FSignal == 0)
        FSignal = signal;
    Q_EMIT shutdownRequested();
}
