// Covers fitted once per run: the workers of a batch that all want one album's cover get it from
// one fitting, each size and each picture fitted on its own, and the cache gives up what it
// cannot keep.

#include "tags/Covers/CoverCache.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A stand-in for fitCover that counts its calls: "fitted:" and the picture, or the picture itself
// (a cover that fits) when it starts with "small", with a problem when it starts with "bad".
struct CountingFit
{
    std::atomic<int>* calls;

    QByteArray operator()(const QByteArray& image, int maxSide, QString& problem) const
    {
        ++*calls;
        // Long enough that the other threads ask while it is being fitted.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (image.startsWith("bad"))
            problem = QStringLiteral("not a picture");
        if (image.startsWith("small") || image.startsWith("bad"))
            return image;
        return "fitted " + QByteArray::number(maxSide) + ':' + image;
    }
};

} // namespace

class TestCoverCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Eight workers tagging the tracks of one album at once: the cover is fitted once, and every
    // one gets the fitted picture.
    void oneFittingForConcurrentTracks()
    {
        std::atomic<int> calls = 0;
        CoverCache cache(CoverCache::DefaultMaxBytes, CountingFit{&calls});
        const QByteArray cover(3 << 20, 'c');
        std::vector<QByteArray> results(8);
        std::vector<std::thread> workers;
        for (QByteArray& result : results)
            workers.emplace_back([&] {
                QString problem;
                result = cache.fit(QByteArray(cover), 500, problem); // each track's own copy
            });
        for (std::thread& worker : workers)
            worker.join();
        QCOMPARE(calls.load(), 1);
        for (const QByteArray& result : results)
            QCOMPARE(result, "fitted 500:" + cover);
    }

    // Another picture or another size is fitted anew; a cover that fits comes back as it is, and
    // a problem is told to every caller, each from the one fitting.
    void keyedByContentAndSize()
    {
        std::atomic<int> calls = 0;
        CoverCache cache(CoverCache::DefaultMaxBytes, CountingFit{&calls});
        QString problem;
        QCOMPARE(cache.fit("one", 500, problem), QByteArray("fitted 500:one"));
        QCOMPARE(cache.fit("one", 1000, problem), QByteArray("fitted 1000:one"));
        QCOMPARE(cache.fit("two", 500, problem), QByteArray("fitted 500:two"));
        QCOMPARE(cache.fit("one", 500, problem), QByteArray("fitted 500:one"));
        QCOMPARE(cache.fit("small", 500, problem), QByteArray("small"));
        QCOMPARE(cache.fit("small", 500, problem), QByteArray("small"));
        QVERIFY(problem.isEmpty());
        for (int i = 0; i < 2; ++i) {
            QString why;
            QCOMPARE(cache.fit("bad", 500, why), QByteArray("bad"));
            QCOMPARE(why, QStringLiteral("not a picture"));
        }
        QCOMPARE(calls.load(), 5);
        // No size asked: nothing to fit.
        QCOMPARE(cache.fit("three", 0, problem), QByteArray("three"));
        QCOMPARE(calls.load(), 5);
    }

    // Bounded: beyond its bytes the least recently used picture is given up (and fitted again when
    // asked for), the one just used kept.
    void leastRecentlyUsedGivenUp()
    {
        std::atomic<int> calls = 0;
        CoverCache cache(3000, CountingFit{&calls});
        const QByteArray a(1000, 'a');
        const QByteArray b(1000, 'b');
        const QByteArray c(1000, 'c');
        QString problem;
        cache.fit(a, 500, problem);
        cache.fit(b, 500, problem);
        cache.fit(a, 500, problem); // a used last: b goes first
        cache.fit(c, 500, problem);
        QCOMPARE(calls.load(), 3);
        cache.fit(a, 500, problem);
        QCOMPARE(calls.load(), 3);
        cache.fit(b, 500, problem);
        QCOMPARE(calls.load(), 4);
    }
};

QTEST_GUILESS_MAIN(TestCoverCache)
#include "TestCoverCache.moc"
