/*
 * Remembers the result of fitting a picture, keyed by the picture's hash and the size asked for. A
 * call finds or makes the entry under the lock, then fits outside it through the entry's
 * once_flag, so different pictures can be fitted at the same time. The finished entry is counted
 * under the lock again, which may push out older ones.
 */
#include "tags/Covers/CoverCache.h"

#include <QCryptographicHash>

#include <utility>

struct CoverCache::Entry
{
    std::once_flag fitted;
    bool unchanged = true; // the picture fits as it is: its own bytes are the answer
    QByteArray picture;    // otherwise, the fitted one
    QString problem;
    qsizetype bytes = 0; // what the cache counts of it; 0 until it is fitted
    Order::iterator position;
};

CoverCache::CoverCache(qsizetype maxBytes, Fit fit) : FMaxBytes(maxBytes), FFit(std::move(fit)) {}

QByteArray CoverCache::fit(const QByteArray& image, int maxSide, QString& problem)
{
    if (maxSide <= 0)
        return image;
    const QByteArray key =
        QCryptographicHash::hash(image, QCryptographicHash::Sha1) + ':' + QByteArray::number(maxSide);
    // Shared ownership keeps the entry alive for this call even when another thread, or keep
    // below, drops it from the cache.
    const std::shared_ptr<Entry> entry = entryFor(key);
    std::call_once(entry->fitted, [&] {
        QString why;
        QByteArray fitted = FFit(image, maxSide, why);
        entry->problem = why;
        if (fitted != image) {
            entry->unchanged = false;
            entry->picture = std::move(fitted);
        }
        keep(key, *entry);
    });
    if (!entry->problem.isEmpty())
        problem = entry->problem;
    return entry->unchanged ? image : entry->picture;
}

std::shared_ptr<CoverCache::Entry> CoverCache::entryFor(const QByteArray& key)
{
    const std::lock_guard lock(FLock);
    std::shared_ptr<Entry>& entry = FEntries[key];
    if (entry) {
        FOrder.splice(FOrder.end(), FOrder, entry->position);
        return entry;
    }
    entry = std::make_shared<Entry>();
    entry->position = FOrder.insert(FOrder.end(), key);
    return entry;
}

void CoverCache::keep(const QByteArray& key, Entry& entry)
{
    const std::lock_guard lock(FLock);
    const auto found = FEntries.constFind(key);
    // A later call may have made a new entry under the same key; counting this one would then add
    // bytes that no eviction takes off again.
    if (found == FEntries.cend() || found->get() != &entry)
        return; // given up while it was fitted
    entry.bytes = key.size() + entry.picture.size() + entry.problem.size() * 2;
    FBytes += entry.bytes;
    // The oldest entry may still be in fitting and count 0, so the loop goes on until enough is
    // freed. A picture larger than the whole bound empties the cache, itself included.
    while (FBytes > FMaxBytes && !FOrder.empty()) {
        const auto oldest = FEntries.find(FOrder.front());
        FBytes -= oldest.value()->bytes;
        FEntries.erase(oldest);
        FOrder.pop_front();
    }
}
