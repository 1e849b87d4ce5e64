#pragma once

// What quenby-cli's plain run and its --mirror run share: the exit status, the duration in the
// closing line, and running encodings with the progress on standard error.

#include "ProgressDisplay.h"
#include "platform/ShutdownSignals/ShutdownSignals.h"

#include <QCoreApplication>
#include <QString>

enum ExitStatus
{
    Done = 0,
    SomeFailed = 1,
    UsageError = 2,
    // Ended by a signal: 128 and the signal's number, as shells report it.
    SignalBase = 128,
};

// "0.4 s" below ten seconds, "12 s", "3 min 5 s".
QString durationText(qint64 milliseconds);

// Runs runner (a BatchRunner or a MirrorRunner) until it finishes, showing its files' progress;
// the requests to end that interrupts hears (Ctrl+C, SIGTERM, SIGHUP) cancel it, also one heard
// before. Each file's line is the caller's (connected to the runner's own signals). The signal
// that stopped the run, or 0.
template <class Runner>
int runWithProgress(Runner& runner, ProgressDisplay& progress, bool live, ShutdownSignals& interrupts)
{
    QObject::connect(&interrupts, &ShutdownSignals::shutdownRequested, &runner, &Runner::cancel);
    QObject::connect(&runner, &Runner::fileStarted, qApp, [&](int index) { progress.beginFile(index); });
    // Only the live line shows progress within a file; elsewhere no block's progress crosses threads.
    if (live)
        QObject::connect(
            &runner, &Runner::fileProgress, qApp,
            [&](int index, qint64 position, qint64 length) { progress.update(index, position, length); });
    QObject::connect(&runner, &Runner::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    runner.start();
    if (interrupts.signalNumber() != 0)
        runner.cancel();
    QCoreApplication::exec();
    progress.clear();
    return interrupts.signalNumber();
}
