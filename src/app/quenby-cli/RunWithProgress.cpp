/*
 * Formats a duration more coarsely as it grows.
 */
#include "RunWithProgress.h"

QString durationText(qint64 milliseconds)
{
    if (milliseconds < 10000)
        return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000.0, 0, 'f', 1);
    // Rounded before the split, so 59500 ms gives "1 min 0 s", not "60 s".
    const qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}
