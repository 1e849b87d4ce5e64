/*
 * Drives BatchRunner from a list of sources to its finished signal, and checks the functions that
 * feed it: GatherSources, ListFolderFiles and WantedDestination. Test FLAC files are made in one
 * temporary folder shared by the tests, each batch test using sub-folders of its own. A
 * BatchRecord is connected before start() and collects the signals while the test waits in an
 * event loop with a time limit. The plug-in session opened in initTestCase() stays open for the
 * tests that follow.
 */
#include "AudioLibrarySession.h"
#include "BatchRunner.h"
#include "FileAdmission.h"
#include "SourceGathering.h"
#include "TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What a batch reported, received on the test's thread as the window and quenby-cli receive it.
class BatchRecord : public QObject
{
public:
    // Passing this as the context object makes the lambdas run on the record's thread, so the
    // lists need no lock, and drops the connections when the record goes. Signals from a worker
    // thread arrive only while the test runs its event loop, as QTRY_VERIFY_WITH_TIMEOUT does.
    explicit BatchRecord(BatchRunner& Runner)
    {
        connect(&Runner, &BatchRunner::fileStarted, this, [this](int index) { started.append(index); });
        connect(&Runner, &BatchRunner::fileFinished, this,
                [this](int, const ConversionResult& result) { results.append(result); });
        connect(&Runner, &BatchRunner::finished, this, [this] { done = true; });
    }

    QList<int> started;
    // In the order in which files finished; with several workers this need not be the order of the
    // sources.
    QList<ConversionResult> results;
    bool done = false;
};

} // namespace

// The batch runner and how sources are gathered for it, with the real plug-in and encoder.
class TestBatchRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    std::unique_ptr<AudioLibrarySession> FLibrary;

    // Makes the parent folders too, and gives an empty string when the file could not be written.
    QString flac(const QString& relative, double seconds = 0.3)
    {
        const QString file = FDir.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        return writeTestFlac(file, {.seconds = seconds}) ? file : QString();
    }

    // Joins the relative folder and the file name with a bar, so one comparison checks order,
    // folder and name: "Music/a|y.flac", or "|2.flac" when there is no relative folder.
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
        FLibrary = std::make_unique<AudioLibrarySession>(QFileInfo(plugin).absolutePath());
        QVERIFY(FLibrary->pluginLoaded());
    }

    void wantedDestinations_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("wanted");
        // The folder "/x" must be ignored when the output goes beside the source, and the dot in
        // "a.b" must not be taken for the start of the extension.
        QTest::newRow("same folder") << "/m/a.b/Song.flac"
                                     << "" << true << "/x"
                                     << "/m/a.b/Song.mp3";
        QTest::newRow("other folder") << "/m/Song.FLAC"
                                      << "" << false << "/out"
                                      << "/out/Song.mp3";
        QTest::newRow("other folder with delimiter") << "/m/Song.flac"
                                                     << "" << false << "/out/"
                                                     << "/out/Song.mp3";
        // The relative folder is repeated below the output folder, and none of the source's path
        // above it: "/home/u" does not appear in the result.
        QTest::newRow("tree below the other folder") << "/home/u/Music/Artist/Album/01 Song.flac"
                                                     << "Music/Artist/Album" << false << "/mp3"
                                                     << "/mp3/Music/Artist/Album/01 Song.mp3";
        // Beside the source, the relative folder must not be added again, or the result would be
        // "/m/A/m/A/s.mp3".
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
        QCOMPARE(WantedDestination({source, relative}, {same, folder}), wanted);
    }

    // Sub-folders in file-manager order, each folder's files first; hidden folders, link loops and
    // second spellings of one file left out.
    void gatheringTrees()
    {
        // The names tell natural order from plain character order: 2 comes before 10, A9 before
        // A10, and a before A9 and B whatever their case.
        const QString root = FDir.filePath(QStringLiteral("tree/Music"));
        for (const char* name :
             {"10.flac", "2.flac", "B/x.flac", "a/y.flac", ".hidden/z.flac", "A10/w.flac", "A9/v.flac"})
            QVERIFY(!flac(QStringLiteral("tree/Music/") + QLatin1StringView(name)).isEmpty());
        // The link leads from a sub-folder back to the root, so a walk that followed it would find
        // the same files again and again.
        QVERIFY(QFile::link(root, root + QStringLiteral("/a/loop")));

        // Without sub-folders the relative folder stays empty, and the files directly in the root
        // are taken.
        const GatheredSources flat = GatherSources({root, root + QStringLiteral("/./2.flac")}, false);
        QCOMPARE(paths(flat), (QStringList{QStringLiteral("|2.flac"), QStringLiteral("|10.flac")}));
        // A second spelling of a file already taken gives nothing new.
        QCOMPARE(flat.ignored, QStringList{root + QStringLiteral("/./2.flac")});

        // With sub-folders the relative paths begin with the root's own name, "Music". The hidden
        // folder and the link are passed over silently: the ignored list holds just the path that
        // does not exist.
        const GatheredSources tree =
            GatherSources({root, FDir.filePath(QStringLiteral("nothing-here"))}, true);
        QCOMPARE(paths(tree),
                 (QStringList{QStringLiteral("Music|2.flac"), QStringLiteral("Music|10.flac"),
                              QStringLiteral("Music/a|y.flac"), QStringLiteral("Music/A9|v.flac"),
                              QStringLiteral("Music/A10|w.flac"), QStringLiteral("Music/B|x.flac")}));
        QCOMPARE(tree.ignored, QStringList{FDir.filePath(QStringLiteral("nothing-here"))});
    }

    // Two workers over four files, two of which want one name: every file is reported once, in
    // start-finish pairs, and each MP3 is its own.
    void parallelBatch()
    {
        // No source has a relative folder, so all the MP3s go straight into par-out, where the two
        // named Song meet.
        QList<GatheredSource> sources;
        for (const char* name : {"par/a/Song.flac", "par/b/Song.flac", "par/c.flac", "par/d.flac"})
            sources.append({flac(QLatin1StringView(name), 1.0), QString()});
        BatchSettings settings;
        settings.output = {false, FDir.filePath(QStringLiteral("par-out"))};
        settings.jobs = 2;
        BatchRunner runner(sources, settings);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(record.started.size(), 4);
        QCOMPARE(record.results.size(), 4);
        QStringList destinations;
        for (const ConversionResult& result : record.results) {
            QVERIFY2(result.converted(), qPrintable(result.error.describe()));
            destinations.append(QFileInfo(result.destination).fileName());
        }
        // Two workers may finish in any order, so the names are sorted first. A blank sorts before
        // a dot, which puts "Song (2).mp3" ahead of "Song.mp3".
        destinations.sort();
        QCOMPARE(destinations, (QStringList{QStringLiteral("Song (2).mp3"), QStringLiteral("Song.mp3"),
                                            QStringLiteral("c.mp3"), QStringLiteral("d.mp3")}));
    }

    void failuresSayWhy()
    {
        QList<GatheredSource> sources;
        // A name that is not valid UTF-8, as a folder scan lists it.
        const QByteArray badName = QFile::encodeName(FDir.path()) + "/bad\xff.flac";
        QFile bad(QString::fromUtf8(badName));
        {
            // The file is made with the system call because a QString cannot carry the lone byte
            // 0xFF through to the file name.
            const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // Decoding turns that byte into the replacement character, by which the entry is found
        // again. The listed name no longer leads back to the file on disk.
        const QStringList listed = ListFolderFiles(FDir.path());
        QString undecodable;
        for (const QString& file : listed)
            if (file.contains(QChar(QChar::ReplacementCharacter)))
                undecodable = file;
        QVERIFY(!undecodable.isEmpty());
        sources.append({undecodable, QString()});
        // The other folder's path runs through a file.
        const QString good = flac(QStringLiteral("fail/good.flac"));
        QFile blocker(FDir.filePath(QStringLiteral("fail/blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        BatchSettings settings;
        // The output folder would lie below a regular file, so it cannot be created whatever the
        // user's rights.
        settings.output = {false, FDir.filePath(QStringLiteral("fail/blocker/out"))};
        sources.append({good, QString()});

        BatchRunner runner(sources, settings);
        const BatchRecord record(runner);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        QCOMPARE(record.results.size(), 2);
        // Both sources share the blocked output folder, so this also shows that the bad name is
        // reported ahead of the folder.
        QCOMPARE(record.results.at(0).error.kind, ConversionError::Kind::InvalidName);
        const ConversionError folderError = record.results.at(1).error;
        QCOMPARE(folderError.kind, ConversionError::Kind::CannotCreateFolder);
        QVERIFY(folderError.describe().contains(QStringLiteral("blocker")));
    }

    void cancelStopsTheBatch()
    {
        QList<GatheredSource> sources;
        // Twenty seconds of audio per file leave time for a progress report, and so for the
        // cancel, before the first file is done.
        for (int i = 0; i < 3; ++i)
            sources.append({flac(QStringLiteral("cancel/%1.flac").arg(i), 20.0), QString()});
        BatchRunner runner(sources, BatchSettings{});
        const BatchRecord record(runner);
        // The first progress report cancels the batch; later reports may call cancel() again.
        connect(&runner, &BatchRunner::fileProgress, &runner, &BatchRunner::cancel);
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(record.done, 60000);
        // The file in progress is reported as cancelled, and the two behind it get no result at
        // all. The finished signal must still come, or the wait above would time out.
        QCOMPARE(record.results.size(), 1);
        QCOMPARE(record.results.at(0).error.kind, ConversionError::Kind::Cancelled);
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("cancel/0.mp3"))));
    }
};

// A core application without a GUI is enough here: it gives the event loop the signals need and
// asks for no display.
QTEST_GUILESS_MAIN(TestBatchRunner)
#include "TestBatchRunner.moc"
