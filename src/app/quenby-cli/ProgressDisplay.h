#pragma once

#include <QString>

#include <cstdio>

// Progress on standard error: one live line rewritten in place on a terminal, one line per
// finished file otherwise.
class ProgressDisplay
{
public:
    ProgressDisplay(std::FILE* stream, bool live, qint64 totalBytes);

    void beginFile(const QString& name, qint64 sizeBytes);
    // Decoded position and length of the current file; length 0 when unknown.
    void update(qint64 position, qint64 length);
    void endFile(bool converted);

private:
    void print(int filePercent);

    std::FILE* FStream;
    bool FLive;
    qint64 FTotalBytes;
    qint64 FDoneBytes = 0;
    qint64 FCurrentBytes = 0;
    QString FName;
    int FShownFile = -1;
    int FShownOverall = -1;
};
