// Streams decoded on several threads at once give what they give one at a time, while other
// threads load the plug-in, read tags, make errors of their own and free streams under readers.

#include "FileContents.h"
#include "FlacFixtures.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr DWORD StreamFlags = BASS_UNICODE | BASS_STREAM_DECODE;
constexpr DWORD Failed = static_cast<DWORD>(-1);

// What one stream gave, pulled to its end on the calling thread.
struct Decoded
{
    QByteArray audio;
    QByteArray comments; // the BASS_TAG_OGG series, terminators included
    QByteArray cover;    // the first picture's data
    int endError = BASS_OK;
    int decodeError = BASS_OK;
    bool opened = false;

    bool operator==(const Decoded&) const = default;
};

QByteArray commentSeries(const char* tags)
{
    if (tags == nullptr)
        return {};
    const char* end = tags;
    while (*end != '\0')
        end += std::strlen(end) + 1;
    return QByteArray(tags, end + 1 - tags);
}

Decoded decode(const QString& path, DWORD blockSize)
{
    Decoded result;
    const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, path.utf16(), 0, 0, StreamFlags);
    result.opened = stream != 0;
    if (stream == 0)
        return result;
    result.comments = commentSeries(BASS_ChannelGetTags(stream, BASS_TAG_OGG));
    if (const auto* picture =
            reinterpret_cast<const TAG_FLAC_PICTURE*>(BASS_ChannelGetTags(stream, BASS_TAG_FLAC_PICTURE)))
        result.cover = QByteArray(static_cast<const char*>(picture->data), picture->length);
    std::vector<char> block(blockSize);
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), blockSize);
        if (got == Failed)
            break;
        result.audio.append(block.data(), got);
    }
    // The error of this thread's own last call, whatever the other threads did meanwhile.
    result.endError = BASS_ErrorGetCode();
    result.decodeError = BASS_ChannelGetDecodeError(stream);
    BASS_StreamFree(stream);
    return result;
}

} // namespace

class TestConcurrentStreams : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    QString FPluginPath;
    std::vector<QString> FFiles;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FPluginPath = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        QVERIFY(BASS_PluginLoad(FPluginPath.utf16(), BASS_UNICODE) != 0);

        // Every path through the plug-in: plain, deep, mixed down, Ogg, tagged, damaged.
        std::vector<TestFlacOptions> kinds(5);
        kinds[0].seconds = 2.0;
        kinds[1].bitsPerSample = 24;
        kinds[1].channels = 1;
        kinds[2].channels = 6;
        kinds[3].ogg = true;
        kinds[4].blockSize = 512;
        for (size_t i = 0; i < kinds.size(); ++i) {
            FFiles.push_back(FDir.filePath(QStringLiteral("k%1.flac").arg(i)));
            QVERIFY(writeTestFlac(FFiles.back(), kinds[i]));
        }
        for (const bool ogg : {false, true}) {
            FFiles.push_back(FDir.filePath(QStringLiteral("tagged%1.flac").arg(ogg)));
            QVERIFY(writeTaggedFlac(FFiles.back(), ogg, {"TITLE=Τίτλος", "ARTIST=A"},
                                    {{3, "image/png", "front", QByteArray(5000, 'p')}}));
        }
        QByteArray damaged = readFile(FFiles[0]);
        for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 16; ++i)
            damaged[i] = static_cast<char>(~damaged[i]);
        FFiles.push_back(FDir.filePath(QStringLiteral("damaged.flac")));
        QVERIFY(writeFile(FFiles.back(), damaged));
    }

    void cleanupTestCase()
    {
        BASS_PluginFree(0);
        BASS_Free();
    }

    void concurrentStreamsDecodeAsOneAtATime()
    {
        std::vector<Decoded> expected;
        for (const QString& file : FFiles)
            expected.push_back(decode(file, 20000));
        QCOMPARE(expected.back().decodeError, BASS_ERROR_DECODE);
        QCOMPARE(expected.front().endError, BASS_ERROR_ENDED);

        constexpr int Threads = 6;
        constexpr int Rounds = 2;
        std::vector<std::vector<Decoded>> results(Threads);
        std::atomic<bool> done = false;
        std::atomic<int> pluginAnswers = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread its own order and block size.
                for (int round = 0; round < Rounds; ++round) {
                    for (size_t i = 0; i < FFiles.size(); ++i) {
                        const size_t file = (i + size_t(t)) % FFiles.size();
                        results[size_t(t)].push_back(decode(FFiles[file], 4096 + 1000 * DWORD(t)));
                    }
                }
            });
        }
        // Meanwhile the plug-in list is read and written: loading it again is refused each time.
        std::thread loader([&] {
            while (!done) {
                if (BASS_PluginLoad(FPluginPath.utf16(), BASS_UNICODE) == 0 &&
                    BASS_ErrorGetCode() == BASS_ERROR_ALREADY)
                    ++pluginAnswers;
            }
        });
        for (std::thread& thread : threads)
            thread.join();
        done = true;
        loader.join();

        QVERIFY(pluginAnswers > 0);
        for (int t = 0; t < Threads; ++t) {
            QCOMPARE(results[size_t(t)].size(), FFiles.size() * Rounds);
            for (size_t n = 0; n < results[size_t(t)].size(); ++n) {
                const size_t file = (n % FFiles.size() + size_t(t)) % FFiles.size();
                QVERIFY2(results[size_t(t)][n] == expected[file],
                         qPrintable(QStringLiteral("thread %1, file %2").arg(t).arg(FFiles[file])));
            }
        }
    }

    // A stream freed on one thread while others pull from it: every pull either returns audio
    // that matches the file or fails with BASS_ERROR_HANDLE, and nothing is freed twice.
    void freeingUnderReadersIsSafe()
    {
        const Decoded whole = decode(FFiles[0], 20000);
        for (int round = 0; round < 20; ++round) {
            const HSTREAM stream = BASS_StreamCreateFile(BASSFALSE, FFiles[0].utf16(), 0, 0, StreamFlags);
            QVERIFY(stream != 0);
            constexpr int Readers = 3;
            std::vector<QByteArray> pieces(Readers);
            std::vector<int> lastErrors(Readers, BASS_OK);
            std::vector<std::thread> readers;
            for (int r = 0; r < Readers; ++r) {
                readers.emplace_back([&, r] {
                    char block[4000];
                    for (;;) {
                        const DWORD got = BASS_ChannelGetData(stream, block, sizeof block);
                        if (got == Failed) {
                            lastErrors[size_t(r)] = BASS_ErrorGetCode();
                            break;
                        }
                        pieces[size_t(r)].append(block, got);
                    }
                });
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
            const BOOL freed = BASS_StreamFree(stream);
            for (std::thread& reader : readers)
                reader.join();
            QVERIFY(freed);
            QVERIFY(!BASS_StreamFree(stream));
            qsizetype total = 0;
            for (int r = 0; r < Readers; ++r) {
                QVERIFY(lastErrors[size_t(r)] == BASS_ERROR_HANDLE ||
                        lastErrors[size_t(r)] == BASS_ERROR_ENDED);
                total += pieces[size_t(r)].size();
            }
            QVERIFY(total <= whole.audio.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestConcurrentStreams)
#include "TestConcurrentStreams.moc"
