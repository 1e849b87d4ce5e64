#include "audio/AudioLibrary/ReadAhead.h"

#include <QTest>

#include <atomic>
#include <cstring>

using quenby::audio::ReadAhead;

namespace {

// A decoder of total bytes (byte i holds i % 251) that hands out at most chunk bytes a call and
// then ends with end (0: clean, negative: damage, above the buffer: a count it cannot hold).
struct FakeDecoder
{
    std::size_t total = 0;
    std::size_t chunk = 0;
    std::int64_t end = 0;
    std::size_t at = 0;
    std::atomic<int> callsAfterEnd = 0;

    std::int64_t read(unsigned char* buffer, std::size_t length)
    {
        if (at == total) {
            ++callsAfterEnd;
            return end > 0 ? static_cast<std::int64_t>(length) + end : end;
        }
        const std::size_t count = std::min({length, chunk, total - at});
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = static_cast<unsigned char>((at + i) % 251);
        at += count;
        return static_cast<std::int64_t>(count);
    }
};

} // namespace

// What the reader gets through the thread ahead is what the decoder gave, in order, with its end.
class TestReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversTheDecodersBytesAndEnd_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("readLength");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("expectedEnd");
        QTest::newRow("clean, small reads") << 300000 << 4096 << 1000 << 0 << 0;
        QTest::newRow("clean, reads larger than a block") << 300000 << 100000 << 200000 << 0 << 0;
        QTest::newRow("empty") << 0 << 4096 << 1000 << 0 << 0;
        QTest::newRow("damaged") << 50000 << 4096 << 3000 << -1 << -1;
        QTest::newRow("a count the block cannot hold") << 50000 << 4096 << 3000 << 1 << -1;
    }
    void deliversTheDecodersBytesAndEnd()
    {
        QFETCH(int, total);
        QFETCH(int, chunk);
        QFETCH(int, readLength);
        QFETCH(int, end);
        QFETCH(int, expectedEnd);
        FakeDecoder decoder{static_cast<std::size_t>(total), static_cast<std::size_t>(chunk), end};
        ReadAhead ahead(
            [&decoder](unsigned char* buffer, std::size_t length) { return decoder.read(buffer, length); });
        std::vector<unsigned char> buffer(static_cast<std::size_t>(readLength));
        std::size_t received = 0;
        std::int64_t got = 0;
        while ((got = ahead.read(buffer.data(), buffer.size())) > 0) {
            QVERIFY(got <= readLength);
            for (std::int64_t i = 0; i < got; ++i)
                QCOMPARE(buffer[static_cast<std::size_t>(i)],
                         static_cast<unsigned char>((received + i) % 251));
            received += static_cast<std::size_t>(got);
        }
        QCOMPARE(received, static_cast<std::size_t>(total));
        QCOMPARE(got, static_cast<std::int64_t>(expectedEnd));
        // The end stays, and the decoder is not read past it.
        QCOMPARE(ahead.read(buffer.data(), buffer.size()), static_cast<std::int64_t>(expectedEnd));
        QCOMPARE(decoder.callsAfterEnd.load(), 1);
    }

    // Going away while the thread is ahead stops it; the decoder is not read after.
    void stopsWhenItGoes()
    {
        FakeDecoder decoder{100 * 1024 * 1024, 65536, 0};
        std::atomic<bool> gone = false;
        std::atomic<bool> readAfter = false;
        {
            ReadAhead ahead([&](unsigned char* buffer, std::size_t length) {
                if (gone)
                    readAfter = true;
                return decoder.read(buffer, length);
            });
            unsigned char byte = 0;
            QCOMPARE(ahead.read(&byte, 1), 1);
        }
        gone = true;
        QVERIFY(!readAfter);
        QVERIFY(decoder.at < decoder.total);
    }
};

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"
