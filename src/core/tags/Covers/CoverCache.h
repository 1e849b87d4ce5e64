#pragma once

// Front covers fitted once per run: the tracks of an album carry the same cover, which would
// otherwise be decoded and scaled again for each of them (of a 3000-pixel cover, 36 MB of pixels
// and most of a track's time). Pictures are known by their content and the size they are fitted
// to, so one cover found in several files, or in a file and its folder, is fitted once.

#include "tags/Covers/CoverFit.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

class CoverCache
{
public:
    using Fit = std::function<QByteArray(const QByteArray& image, int maxSide, QString& problem)>;
    // The fitted pictures the cache keeps: some hundred covers of 500 pixels.
    static constexpr qsizetype DefaultMaxBytes = 8 * 1024 * 1024;

    explicit CoverCache(qsizetype maxBytes = DefaultMaxBytes, Fit fit = fitCover);

    // What fit(image, maxSide, problem) gives, fitted once for each picture and maxSide: later
    // calls, from any thread, get the same picture and problem; one that asks while another thread
    // fits the same picture waits for it. At most maxBytes of fitted pictures are kept, those used
    // least recently given up first.
    QByteArray fit(const QByteArray& image, int maxSide, QString& problem);

private:
    struct Entry;
    using Order = std::list<QByteArray>;

    // The entry for key, made when there is none, and marked as used last.
    std::shared_ptr<Entry> entryFor(const QByteArray& key);
    // Counts what entry keeps and gives up the least recently used entries beyond the bound.
    void keep(const QByteArray& key, Entry& entry);

    const qsizetype FMaxBytes;
    const Fit FFit;
    std::mutex FLock; // guards the fields below, not the fitting itself
    QHash<QByteArray, std::shared_ptr<Entry>> FEntries;
    Order FOrder; // the keys, used least recently first
    qsizetype FBytes = 0;
};
