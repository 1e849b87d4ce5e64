/*
 * Keeps the first signal number, so that interrupted() is emitted once and later requests are
 * dropped.
 */
#include "InterruptWatcher.h"

void InterruptWatcher::notice(int Signal)
{
    if (FSignal != 0)
        return;
    FSignal = Signal;
    Q_EMIT interrupted();
}
