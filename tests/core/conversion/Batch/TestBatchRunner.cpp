#include "Id3Frames.h"
#include "StandInEncoder.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "conversion/Batch/AudioLibrarySession.h"
#include "conversion/Batch/BatchProgress.h"
#include "conversion/Batch/BatchRunner.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "platform/Paths/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a batch reported, received on the test's thread as the window and quenby-cli receive it.
class BatchRecord : public QObject
{
public:
    explicit BatchRecord(BatchRunner& runner)
    {
        connect(&runner, &BatchRunner::fileStarted, this, [this](int index) { started.append(index); });
        connect(&runner, &BatchRunner::fileFinished, this,
                [this](int, const ConversionResult& result) { results.append(result); });
        connect(&runner, &BatchRunner::finished, this, [this] { done = true; });
    }

    QList<int> started;
    QList<ConversionResult> results;
    bool done = false;
};

} // namespace

// The batch runner and how sources are gathered for it, with the real plug-in and encoder.
class TestBatchRunner : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir;
    std::unique_ptr<AudioLibrarySession> FLibrary;

    QString flac(const QString& relative, double seconds = 0.3)
    {
        const QString file = FDir.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        return writeTestFlac(file, {.seconds = seconds}) ? file : QString();
    }

    static QStringList paths(const GatheredSources& gathered)
    {
        QStringList list;
        for (const GatheredSource& source : gathered.sources)
            list.append(source.relativeFolder + u'|' + QFileInfo(source.path).fileName());
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The plug-in is found through the variable the test registration sets.
        const QString plugin = qEnvironmentVariable("QUENBY_FLAC_PLUGIN");
        FLibrary = std::make_unique<AudioLibrarySession>(QFileInfo(plugin).absolutePath(),
                                                         SourceFormats::FlacWavAiff);
        QVERIFY(FLibrary->pluginLoaded());
    }

    void wantedDestinations_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("wanted");
        QTest::newRow("same folder") << "/m/a.b/Song.flac"
                                     << "" << true << "/x"
                                     << "/m/a.b/Song.mp3";
        QTest::newRow("other folder") << "/m/Song.FLAC"
                                      << "" << false << "/out"
                                      << "/out/Song.mp3";
        QTest::newRow("other folder with delimiter") << "/m/Song.flac"
                                                     << "" << false << "/out/"
                                                     << "/out/Song.mp3";
        QTest::newRow("tree below the other folder") << "/home/u/Music/Artist/Album/01 Song.flac"
                                                     << "Music/Artist/Album" << false << "/mp3"
                                                     << "/mp3/Music/Artist/Album/01 Song.mp3";
        QTest::newRow("tree beside the source") << "/m/A/s.flac"
                                                << "m/A" << true << ""
                                                << "/m/A/s.mp3";
    }

    void wantedDestinations()
    {
        QFETCH(QString, source);
        QFETCH(QString, relative);
        QFETCH(bool, same);
        QFETCH(QString, folder);
        QFETCH(QString, wanted);
        QCOMPARE(wantedDestination({source, relative}, {same, folder}), wanted);
    }

    // Sub-folders in file-manager order, each folder's files first; hidden folders, link loops and
    // second spellings of one file left out.
    void gatheringTrees()
    {
        const QString root = FDir.filePath(QStringLiteral("tree/Music"));
        for (const char* name :
             {"10.flac", "2.flac", "B/x.flac", "a/y.flac", ".hidden/z.flac", "A10/w.flac", "A9/v.flac"})
            QVERIFY(!flac(QStringLiteral("tree/Music/") + QLatin1StringView(name)).isEmpty());
        QVERIFY(QFile::link(root, root + QStringLiteral("/a/loop")));

        QVERIFY(QFile::link(root + QStringLiteral("/10.flac"), root + QStringLiteral("/B/ten.flac")));
        const GatheredSources flat = gatherSources(
            {root, root + QStringLiteral("/./2.flac"), root + QStringLiteral("/B/ten.flac")}, false);
        // A second spelling of a file already taken, or a link to it, gives nothing new, and is no
        // argument that names nothing to convert.
        QCOMPARE(paths(flat), (QStringList{QStringLiteral("|2.flac"), QStringLiteral("|10.flac")}));
        QCOMPARE(flat.ignored, QStringList());

        const GatheredSources tree =
            gatherSources({root, FDir.filePath(QStringLiteral("nothing-here"))}, true);
        QCOMPARE(paths(tree),
                 (QStringList{QStringLiteral("Music|2.flac"), QStringLiteral("Music|10.flac"),
                              QStringLiteral("Music/a|y.flac"), QStringLiteral("Music/A9|v.flac"),
                              QStringLiteral("Music/A10|w.flac"), QStringLiteral("Music/B|x.flac")}));
        QCOMPARE(tree.ignored, QStringList{FDir.filePath(QStringLiteral("nothing-here"))});
    }

    // Two workers over two files with an encoder that waits before it encodes: both conversions
    // have begun before either ends.
    void parallelBatch()
    {
        const QByteArray log = QFile::encodeName(FDir.filePath(QStringLiteral("par/encoder.log")));
        QList<GatheredSource> sources;
        for (const char* name : {"par/a.flac", "par/b.flac"})
            sources.append({flac(QLatin1StringView(name)), QString()});
        const QByteArray searchPath = qgetenv("PATH");
        QVERIFY(installStandInEncoder(FDir.filePath(QStringLiteral("par/slow")),
                                      "echo start >> '" + log +
                                          "'\nsleep 2\n/usr/bin/lame \"$@\"\nstatus=$?\n" + "echo end >> '" +
                                          log + "'\nexit $status\n",
                                      searchPath));
        BatchRunner runner(planConversions(sources, {}), 2);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        qputenv("PATH", searchPath);
        QCOMPARE(record.results.size(), 2);
        for (const ConversionResult& result : record.results)
            QVERIFY2(result.converted(), qPrintable(result.error.describe()));
        QFile events(QFile::decodeName(log));
        QVERIFY(events.open(QIODevice::ReadOnly));
        QCOMPARE(events.readAll(), QByteArray("start\nstart\nend\nend\n"));
    }

    // Sources of one batch that want one name, compared ignoring case: under every choice all
    // arrive, and none replaces, or is skipped because of, an MP3 this batch made.
    void oneBatchNeverReplacesItsOwnOutput_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QStringList>("planned"); // the wanted names, in source order
        const QStringList numbered = {QStringLiteral("x.mp3"), QStringLiteral("x (3).mp3"),
                                      QStringLiteral("X (4).mp3"), QStringLiteral("x (2).mp3")};
        QTest::newRow("number") << int(ExistingOutput::Number)
                                << QStringList{QStringLiteral("x.mp3"), QStringLiteral("x.mp3"),
                                               QStringLiteral("X.mp3"), QStringLiteral("x (2).mp3")};
        QTest::newRow("skip") << int(ExistingOutput::Skip) << numbered;
        QTest::newRow("overwrite") << int(ExistingOutput::Overwrite) << numbered;
    }
    void oneBatchNeverReplacesItsOwnOutput()
    {
        QFETCH(int, existing);
        QFETCH(QStringList, planned);
        const QString root = QStringLiteral("own%1/").arg(existing);
        // d1/x.flac and d2/x.FLAC want one name in the other folder, d3/X.flac the same on a disk
        // that ignores case; d4 holds a source that wants the first numbered name for itself.
        QList<GatheredSource> sources;
        for (const char* name : {"d1/x.flac", "d2/x.FLAC", "d3/X.flac", "d4/x (2).flac"})
            sources.append({flac(root + QLatin1StringView(name)), QString()});
        BatchSettings settings;
        settings.output = {false, FDir.filePath(root + QStringLiteral("out"))};
        settings.existing = static_cast<ExistingOutput>(existing);
        QVERIFY(QDir().mkpath(settings.output.folder));
        const QList<ConversionRequest> plan = planConversions(sources, settings);
        QStringList wanted;
        for (const ConversionRequest& request : plan)
            wanted.append(QFileInfo(request.destination).fileName());
        QCOMPARE(wanted, planned);

        BatchRunner runner(plan, 2);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(record.results.size(), 4);
        QSet<QString> published;
        for (const ConversionResult& result : record.results) {
            QVERIFY2(result.converted(), qPrintable(result.error.describe()));
            published.insert(result.destination);
        }
        QCOMPARE(published.size(), 4);
        QCOMPARE(QDir(settings.output.folder).entryList(QDir::Files).size(), 4);
    }

    // What the window and quenby-cli show: the finished files' sizes and the shares of every
    // running one.
    void progressOfSeveralRunningFiles()
    {
        BatchProgress progress({100, 300, 600});
        progress.fileStarted(0);
        progress.fileStarted(1);
        progress.fileProgress(0, 50, 200); // 50 of 100 bytes
        progress.fileProgress(1, 1, 3);    // 100 of 300
        QCOMPARE(progress.doneBytes(), 125);
        QCOMPARE(progress.overallPercentage(), 12); // 12.5 goes to the even neighbour
        QCOMPARE(progress.running(), (QList<int>{0, 1}));
        progress.fileFinished(0);
        progress.fileStarted(2);
        progress.fileProgress(2, 10, 0); // length unknown: no share, no percentage
        QCOMPARE(progress.filePercentage(2), std::nullopt);
        QCOMPARE(progress.doneBytes(), 200);
        QCOMPARE(progress.running(), (QList<int>{1, 2}));
        QCOMPARE(progress.finishedCount(), 1);
        // A cancelled file leaves the running ones without adding to what is done.
        progress.fileStopped(1);
        QCOMPARE(progress.doneBytes(), 100);
        QCOMPARE(progress.running(), (QList<int>{2}));
        QCOMPARE(progress.finishedCount(), 1);
        QCOMPARE(BatchProgress({0}).overallPercentage(), 0);
    }

    // A folder whose name is not valid UTF-8 is walked, and rebuilt below the output folder byte for
    // byte.
    void foldersKeepTheirBytes()
    {
        const QByteArray root = QFile::encodeName(FDir.filePath(QStringLiteral("bytes")));
        const QByteArray odd = root + "/Lib/Caf\xe9";
        QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("bytes/Lib"))));
        QCOMPARE(::mkdir(odd.constData(), 0755), 0);
        // libFLAC takes the bytes as they are.
        QVERIFY(QFile::rename(flac(QStringLiteral("bytes/song.flac")),
                              FDir.filePath(QStringLiteral("bytes/Lib/x"))));
        QCOMPARE(::rename((root + "/Lib/x").constData(), (odd + "/song.flac").constData()), 0);

        const GatheredSources gathered = gatherSources({decodeFileName(root + "/Lib")}, true);
        QCOMPARE(gathered.sources.size(), 1);
        QCOMPARE(encodeFileName(gathered.sources.first().path), odd + "/song.flac");
        QCOMPARE(encodeFileName(gathered.sources.first().relativeFolder), QByteArray("Lib/Caf\xe9"));

        BatchSettings settings;
        settings.output = {false, decodeFileName(root + "/out")};
        BatchRunner runner(planConversions(gathered.sources, settings), 1);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QVERIFY2(record.results.first().converted(), qPrintable(record.results.first().error.describe()));
        struct stat info
        {
        };
        QCOMPARE(::stat((root + "/out/Lib/Caf\xe9/song.mp3").constData(), &info), 0);
        // Qt's own removal of the test's folder would not find these names.
        std::filesystem::remove_all(std::string(root.constData()));
    }

    void failuresSayWhy()
    {
        // The other folder's path runs through a file.
        const QString good = flac(QStringLiteral("fail/good.flac"));
        QFile blocker(FDir.filePath(QStringLiteral("fail/blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        BatchSettings settings;
        settings.output = {false, FDir.filePath(QStringLiteral("fail/blocker/out"))};

        BatchRunner runner(planConversions({{good, QString()}}, settings), 1);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(record.results.size(), 1);
        const ConversionError folderError = record.results.at(0).error;
        QCOMPARE(folderError.kind, ConversionError::Kind::CannotCreateFolder);
        QVERIFY(folderError.describe().contains(QStringLiteral("blocker")));
    }

    // The files of a group wait, encoded, until the last of them is: then the group's figures,
    // made from all their measurements, go into their tags before any is published, so that each
    // MP3 is written once. A file of no group is published as it is done. A file that fails ends
    // its group's wait too.
    void groupsArePublishedOnceWithTheirFigures()
    {
        QList<GatheredSource> sources;
        for (const char* name : {"held/a.flac", "held/b.flac", "held/c.flac", "held/d.flac"})
            sources.append({flac(QLatin1StringView(name), 1.0), QString()});
        QList<ConversionRequest> requests = planConversions(sources, {});
        for (ConversionRequest& request : requests)
            request.loudness.measure = request.loudness.writeReplayGain = true;
        QVERIFY(QFile::remove(requests[3].source)); // d fails: its group completes without it
        BatchRunner runner(requests, 2);
        QList<QList<ConversionResult>> completed;
        QStringList publishedEarly;
        runner.holdTags({{0, 1}, {3}}, [&](int group, const QList<ConversionResult>& results) {
            completed.append(results);
            for (const int member : group == 0 ? QList<int>{0, 1} : QList<int>{3})
                if (QFileInfo::exists(requests[member].destination))
                    publishedEarly.append(requests[member].destination);
            ReplayGainFigures album;
            album.albumGain = group == 0 ? -3.25 : 1.0;
            album.albumPeak = 0.5;
            return album;
        });
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(completed.size(), 2);
        QVERIFY2(publishedEarly.isEmpty(), qPrintable(publishedEarly.join(u' ')));
        QCOMPARE(completed[0].size(), 2);
        for (const ConversionResult& result : std::as_const(completed[0])) {
            QCOMPARE(result.error.kind, ConversionError::Kind::None);
            QVERIFY(result.loudness);
        }
        QCOMPARE(completed[1].at(0).error.kind, ConversionError::Kind::SourceMissing);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject frames = readId3(requests[i].destination);
            QVERIFY(frames.contains(QStringLiteral("TXXX:REPLAYGAIN_TRACK_GAIN")));
            QCOMPARE(frames.value(QStringLiteral("TXXX:REPLAYGAIN_ALBUM_GAIN")).toString(),
                     i < 2 ? QStringLiteral("-3.25 dB") : QString());
        }
        QCOMPARE(record.results.size(), 4);
    }

    // A stop leaves a group incomplete: it is completed with the files that never started as
    // cancelled, and what was encoded whole is still published.
    void aStopReleasesIncompleteGroups()
    {
        QList<GatheredSource> sources;
        for (const char* name : {"stop/a.flac", "stop/b.flac", "stop/c.flac"})
            sources.append({flac(QLatin1StringView(name), 1.0), QString()});
        BatchRunner runner(planConversions(sources, {}), 1);
        QList<ConversionResult> completed;
        runner.holdTags({{0, 2}}, [&](int, const QList<ConversionResult>& results) {
            completed = results;
            return ReplayGainFigures{};
        });
        const BatchRecord record(runner);
        // The first file is encoded whole before the stop; the third never starts.
        connect(&runner, &BatchRunner::fileStarted, &runner, [&runner](int index) {
            if (index == 1)
                runner.cancel();
        });
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(completed.size(), 2);
        QCOMPARE(completed[0].error.kind, ConversionError::Kind::None);
        QCOMPARE(completed[1].error.kind, ConversionError::Kind::Cancelled);
        QVERIFY(QFileInfo::exists(runner.requests().at(0).destination));
        QVERIFY(!QFileInfo::exists(runner.requests().at(2).destination));
    }

    void cancelStopsTheBatch()
    {
        QList<GatheredSource> sources;
        for (int i = 0; i < 3; ++i)
            sources.append({flac(QStringLiteral("cancel/%1.flac").arg(i), 20.0), QString()});
        BatchRunner runner(planConversions(sources, {}), 1);
        const BatchRecord record(runner);
        connect(&runner, &BatchRunner::fileProgress, &runner, &BatchRunner::cancel);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(record.results.size(), 1);
        QCOMPARE(record.results.at(0).error.kind, ConversionError::Kind::Cancelled);
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("cancel/0.mp3"))));
    }
};

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "TestBatchRunner.moc"
