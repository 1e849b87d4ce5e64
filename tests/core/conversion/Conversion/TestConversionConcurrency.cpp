#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/ConversionJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <cerrno>
#include <latch>
#include <thread>
#include <vector>

// Conversions on several threads at once, and cancel requests from another thread. These also run
// under ThreadSanitizer, which stops a process that starts a thread after a QProcess (decodeMp3):
// Qt starts programs with vfork, which ThreadSanitizer takes for a fork of the whole process. So
// MP3 files are decoded only after the last thread was started.
class TestConversionConcurrency : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    QByteArray FPath;

    QString path(const QString& name) const { return FDir.filePath(name); }

    QStringList entries(const QString& folder) const
    {
        QStringList found =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        found.sort();
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FPath = qgetenv("PATH");
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        const QByteArray plugin = qgetenv("QUENBY_FLAC_PLUGIN");
        QVERIFY2(BASS_PluginLoad(plugin.constData(), 0) != 0, plugin.constData());
    }
    void cleanupTestCase() { BASS_Free(); }
    void cleanup() { qputenv("PATH", FPath); }

    // An encoder that has stopped reading holds the conversion in its write; a cancel request from
    // another thread ends it, kills and reaps the encoder, and leaves nothing.
    void cancelEndsAConversionWhoseEncoderStoppedReading()
    {
        const QString source = path(QStringLiteral("long.flac"));
        QVERIFY(writeTestFlac(source, {.seconds = 20.0}));
        const QString out = path(QStringLiteral("cancelled"));
        QVERIFY(QDir().mkpath(out));
        const QString pidFile = path(QStringLiteral("standin.pid"));
        qputenv("QUENBY_TEST_PID", QFile::encodeName(pidFile));
        QVERIFY(installStandInEncoder(path(QStringLiteral("standin")),
                                      "echo $$ > \"$QUENBY_TEST_PID.new\"; mv \"$QUENBY_TEST_PID.new\" "
                                      "\"$QUENBY_TEST_PID\"; exec sleep 1000\n",
                                      FPath));

        CancelRequest cancel;
        ConversionResult result;
        std::atomic<int> blocks = 0;
        std::thread converting([&] {
            ConversionRequest request;
            request.source = source;
            request.destination = out + QStringLiteral("/long.mp3");
            result = convertFile(
                request, [&](std::int64_t, std::int64_t) { ++blocks; }, cancel);
        });
        // The pipe takes a few blocks, then the conversion waits for an encoder that never reads.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile) && blocks > 0, 20000);
        QTest::qWait(200);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const auto standIn = static_cast<pid_t>(pid.readAll().trimmed().toInt());
        QVERIFY(standIn > 0);

        cancel.request();
        converting.join();
        QCOMPARE(result.error.kind, ConversionError::Kind::Cancelled);
        QCOMPARE(entries(out), QStringList());
        // Reaped by the conversion itself: not even a zombie is left.
        QCOMPARE(::kill(standIn, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    // Two sources of one name into one folder, beside two others, all at once: each MP3 is whole
    // and has its own audio, and the two that want "Song.mp3" get it and "Song (2).mp3". The same
    // at the same time into a second folder with the library's encoders, side by side in this
    // process.
    void conversionsAtOnceNeverShareAName()
    {
        struct Job
        {
            QString source;
            QString wanted;
            double seconds;
            EncoderEngine engine;
            ConversionResult result;
        };
        const QString out = path(QStringLiteral("out"));
        const QString libraryOut = path(QStringLiteral("library-out"));
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(libraryOut));
        std::vector<Job> jobs;
        for (const auto& [folder, engine] :
             {std::pair{out, EncoderEngine::Program}, std::pair{libraryOut, EncoderEngine::Library}}) {
            jobs.push_back(
                {path(QStringLiteral("a/Song.flac")), folder + QStringLiteral("/Song.mp3"), 1.0, engine, {}});
            jobs.push_back(
                {path(QStringLiteral("b/Song.flac")), folder + QStringLiteral("/Song.mp3"), 2.0, engine, {}});
            jobs.push_back(
                {path(QStringLiteral("c.flac")), folder + QStringLiteral("/c.mp3"), 1.5, engine, {}});
            jobs.push_back(
                {path(QStringLiteral("d.flac")), folder + QStringLiteral("/d.mp3"), 0.5, engine, {}});
        }
        for (const Job& job : jobs) {
            QDir().mkpath(QFileInfo(job.source).path());
            QVERIFY(writeTestFlac(job.source, {.seconds = job.seconds}));
        }

        std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
        std::vector<std::thread> threads;
        for (Job& job : jobs) {
            threads.emplace_back([&job, &start] {
                start.arrive_and_wait();
                const CancelRequest cancel;
                ConversionRequest request;
                request.source = job.source;
                request.destination = job.wanted;
                request.engine = job.engine;
                request.fullResolution = job.engine == EncoderEngine::Library;
                job.result = convertFile(request, {}, cancel);
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        QStringList published;
        for (const Job& job : jobs) {
            QVERIFY2(job.result.converted(), qPrintable(job.result.error.describe()));
            published.append(QFileInfo(job.result.destination).fileName());
            const DecodedMp3 mp3 = decodeMp3(job.result.destination);
            QVERIFY(mp3.ok);
            QVERIFY2(qAbs(mp3.seconds - job.seconds) <= 0.030, qPrintable(job.result.destination));
        }
        published.sort();
        const QStringList expected{QStringLiteral("Song (2).mp3"), QStringLiteral("Song.mp3"),
                                   QStringLiteral("c.mp3"), QStringLiteral("d.mp3")};
        QStringList twice = expected + expected;
        twice.sort();
        QCOMPARE(published, twice);
        QCOMPARE(entries(out), expected);
        QCOMPARE(entries(libraryOut), expected);
    }
};

QTEST_GUILESS_MAIN(TestConversionConcurrency)
#include "TestConversionConcurrency.moc"
