#pragma once

#include <QObject>

#include <memory>

// Turns the requests to end the program that come from outside its window into the Qt signal
// shutdownRequested, delivered on the GUI thread, so that the program can close the window the
// normal way (settings saved) instead of dying where it stands. Linux: SIGTERM (kill, logout),
// SIGHUP (the terminal or session went away) and SIGINT (Ctrl+C); after the first, a second one of
// the same kind ends the process at once, in case the normal way hangs. Windows: the console's
// close, logoff and shutdown events and Ctrl+C, and the session's end (WM_ENDSESSION).
// Create one, after the application object, for the life of the program's window.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

Q_SIGNALS:
    void shutdownRequested();

private:
    class Watch; // the platform's part
    std::unique_ptr<Watch> FWatch;
};
