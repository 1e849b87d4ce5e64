#pragma once

#include "conversion/Batch/BatchProgress.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdio>

// Progress of a whole batch on standard error, as the batch's progress model (BatchProgress)
// counts it. On a terminal: one live line rewritten in place, "[files done/total] percentage",
// the time left, then the names of the files being encoded. Elsewhere: one line per finished file.
class ProgressDisplay
{
public:
    // Names and Sizes of the batch's files, in its order.
    ProgressDisplay(std::FILE* stream, bool live, QStringList names, const QList<std::int64_t>& sizes);

    void beginFile(int index);
    // Decoded position and length of a running file; length 0 when unknown.
    void update(int index, qint64 position, qint64 length);
    // Outcome: a word such as "converted" or "failed".
    void endFile(int index, const QString& outcome);
    // A file stopped unfinished by a cancel: it is not counted as done, and its line shows no
    // overall percentage, which the rest of the batch, not run, would belie.
    void cancelFile(int index);
    // Clears the live line, so that what follows starts on a clean line.
    void clear();

private:
    void print();

    std::FILE* FStream;
    bool FLive;
    QStringList FNames;
    BatchProgress FProgress;
    int FShownOverall = -1;
    qint64 FShownSeconds = -1;
    QElapsedTimer FClock;
};
