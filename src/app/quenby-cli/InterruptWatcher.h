#pragma once

#include <QObject>

// Turns the requests to stop that reach the process from outside (Ctrl+C, a closed terminal, a
// kill or a logout) into a Qt signal on the thread that made the watcher, so that they can be
// handled like a Cancel button. Lives as long as the program's event loop; one per process.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject* Parent = nullptr);
    ~InterruptWatcher() override;

    // The first request's signal number (SIGINT, SIGTERM, SIGHUP), or 0 while there was none.
    int signalNumber() const { return FSignal; }

    // Records a request to stop and signals the first one; called by the platform's part on the
    // watcher's thread.
    void notice(int Signal);

Q_SIGNALS:
    void interrupted();

private:
    int FSignal = 0;
};
