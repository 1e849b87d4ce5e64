#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdio>

// Progress of a whole batch on standard error. On a terminal: one live line rewritten in place
// (files done of total, overall percentage, time left, the file started last). Elsewhere: one line
// per finished file.
class ProgressDisplay
{
public:
    ProgressDisplay(std::FILE* stream, bool live, int fileCount, qint64 totalBytes);

    void beginFile(int index, const QString& name, qint64 sizeBytes);
    // Decoded position and length of a running file; length 0 when unknown.
    void update(int index, qint64 position, qint64 length);
    // Outcome: a word such as "converted" or "failed".
    void endFile(int index, const QString& outcome);
    // Clears the live line, so that what follows starts on a clean line.
    void clear();

private:
    struct Running
    {
        QString name;
        qint64 sizeBytes = 0;
        long double share = 0; // decoded part, 0..1
    };

    int overallPercent() const;
    void print();

    std::FILE* FStream;
    bool FLive;
    int FFileCount;
    qint64 FTotalBytes;
    qint64 FDoneBytes = 0;
    int FDoneFiles = 0;
    QHash<int, Running> FRunning;
    QString FLatestName;
    int FShownOverall = -1;
    qint64 FShownSeconds = -1;
    QElapsedTimer FClock;
};
