#pragma once

#include <QObject>

#include <memory>

// Turns the requests to end the program that come from outside it into the Qt signal
// shutdownRequested, delivered on the thread that made the object, so that the program can end the
// normal way (a batch cancelled and its unfinished files removed, settings saved) instead of dying
// where it stands. Linux: SIGTERM (kill, logout), SIGHUP (the terminal or session went away),
// SIGINT (Ctrl+C), SIGQUIT (Ctrl+\\) and SIGPIPE (the reader of the output went away, as "| head -1"
// does); after the first, a second one of the same kind ends the process at once, in case the
// normal way hangs, except SIGPIPE, which never does: a write to the closed pipe fails with EPIPE. Windows:
// the console's close, logoff and shutdown events and Ctrl+C, and the session's end (WM_ENDSESSION). Create
// one, after the application object, for the life of the program's event loop.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

    // The first request's signal number (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE; a console's events count
    // as SIGINT or SIGTERM), or 0 while there was none.
    int signalNumber() const { return FSignal; }
    // Records a request and signals it; called by the platform's part on the object's thread.
    void notice(int signal);

Q_SIGNALS:
    void shutdownRequested();

private:
    class Watch; // the platform's part
    std::unique_ptr<Watch> FWatch;
    int FSignal = 0;
};
