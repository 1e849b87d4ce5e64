// The write path on the disks MP3 copies go to: an ordinary folder, and FAT32 and exFAT images
// mounted through their FUSE drivers, which refuse both renameat2(RENAME_NOREPLACE) and link.

#include "CliRun.h"
#include "FileContents.h"
#include "FlacFixtures.h"
#include "MountedDisk.h"
#include "TestAudio.h"
#include "TestFolder.h"
#include "audio/AudioLibrary/bass.h"
#include "conversion/Conversion/ConversionJob.h"
#include "conversion/Conversion/LameStreamCheck.h"
#include "conversion/Conversion/OutputFolder.h"
#include "platform/Paths/FilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

#include <signal.h>

Q_DECLARE_METATYPE(ConversionError::Kind)

namespace {

QStringList entries(const QString& folder)
{
    QStringList found =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    found.sort();
    return found;
}

bool isWholeMp3(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isWholeLameStream(file);
}

// How an ID3v2.3 text frame holds text: UTF-16, little-endian.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// quenby-cli's exit code, and all it said on either stream.
std::pair<int, QString> exitAndOutput(const QStringList& arguments)
{
    const CliRun run = runCli(arguments);
    return {run.exitCode, run.out + run.err};
}

} // namespace

class TestFileSystems : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir; // also the TMPDIR of the programs the test starts
    QString FSource;
    int FCase = 0;

    // A fresh folder for one case.
    QString work()
    {
        const QString folder = FDir.filePath(QStringLiteral("case-%1").arg(++FCase));
        QDir().mkpath(folder);
        return folder;
    }

    static ConversionResult convert(const QString& source, const QString& destination,
                                    ExistingOutput existing = ExistingOutput::Number, int* blocks = nullptr)
    {
        ConversionRequest request;
        request.source = source;
        request.destination = destination;
        request.existing = existing;
        ConversionProgress progress;
        if (blocks != nullptr)
            progress = [blocks](std::int64_t, std::int64_t) { ++*blocks; };
        return convertFile(request, progress, CancelRequest());
    }

    static void addDisks()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("folder") << Disk::Folder;
        QTest::newRow("FAT32 through fusefat") << Disk::Fat32;
        QTest::newRow("exFAT through exfat-fuse") << Disk::ExFat;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        const QByteArray plugin = qgetenv("QUENBY_FLAC_PLUGIN");
        QVERIFY2(BASS_PluginLoad(plugin.constData(), 0) != 0, plugin.constData());
        FSource = FDir.filePath(QStringLiteral("song.flac"));
        QVERIFY(writeTestFlac(FSource, {.seconds = 3.0}));
    }
    void cleanupTestCase() { BASS_Free(); }

    // Two runs with one name, then an existing MP3 kept by Skip and replaced by Overwrite: on every
    // disk the same names, whole files, and nothing else left.
    void publishing_data() { addDisks(); }
    void publishing()
    {
        QFETCH(Disk, disk);
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString root = mounted.root();
        const QString wanted = root + QStringLiteral("/song.mp3");

        const ConversionResult first = convert(FSource, wanted);
        QVERIFY2(first.converted(), qPrintable(first.error.describe()));
        QCOMPARE(first.destination, wanted);
        const ConversionResult second = convert(FSource, wanted);
        QVERIFY2(second.converted(), qPrintable(second.error.describe()));
        QCOMPARE(second.destination, root + QStringLiteral("/song (2).mp3"));
        QCOMPARE(entries(root), (QStringList{QStringLiteral("song (2).mp3"), QStringLiteral("song.mp3")}));
        QVERIFY(decodeMp3(wanted).ok);
        QVERIFY(decodeMp3(second.destination).ok);

        const QString old = root + QStringLiteral("/old.mp3");
        {
            QFile file(old);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the old file");
        }
        const ConversionResult skipped = convert(FSource, old, ExistingOutput::Skip);
        QVERIFY(skipped.skipped);
        QCOMPARE(readFile(old), QByteArray("the old file"));
        const ConversionResult replaced = convert(FSource, old, ExistingOutput::Overwrite);
        QVERIFY2(replaced.converted(), qPrintable(replaced.error.describe()));
        QVERIFY(decodeMp3(old).ok);
        QCOMPARE(entries(root), (QStringList{QStringLiteral("old.mp3"), QStringLiteral("song (2).mp3"),
                                             QStringLiteral("song.mp3")}));
    }

    // Characters FAT and exFAT refuse fail the file before anything is encoded, naming the
    // character; an ordinary folder takes them.
    void refusedCharacters_data() { addDisks(); }
    void refusedCharacters()
    {
        QFETCH(Disk, disk);
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        int blocks = 0;
        const ConversionResult result = convert(FSource, mounted.root() + QStringLiteral("/Why: not?.mp3"),
                                                ExistingOutput::Number, &blocks);
        if (disk == Disk::Folder) {
            QVERIFY2(result.converted(), qPrintable(result.error.describe()));
            return;
        }
        QCOMPARE(result.error.kind, ConversionError::Kind::NameRefused);
        QCOMPARE(result.error.detail, QStringLiteral(":"));
        QVERIFY2(result.error.describe().contains(QStringLiteral("the colon (:)")),
                 qPrintable(result.error.describe()));
        QCOMPARE(blocks, 0);
        // Nothing was made to find that out, so nothing can be left, however the disk is loaded.
        QCOMPARE(entries(mounted.root()), QStringList());

        // A folder to be made says the same, not "not permitted" or "not found".
        const Result<> created =
            createOutputFolder(Path(mounted.root() + QStringLiteral("/Live \"At\" Home/CD1")));
        QVERIFY(!created);
        QVERIFY2(created.reason().contains(QStringLiteral("the double quote (\") in a folder name")),
                 qPrintable(created.reason()));
        QCOMPARE(entries(mounted.root()), QStringList());
    }

    // A name longer than any disk takes says so, for a folder to be made and for the MP3 itself,
    // before anything is encoded.
    void namesTooLong_data() { addDisks(); }
    void namesTooLong()
    {
        QFETCH(Disk, disk);
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString longName(256, u'n');
        const Result<> created =
            createOutputFolder(Path(mounted.root() + u'/' + longName + QStringLiteral("/CD1")));
        QVERIFY(!created);
        QVERIFY2(created.reason().contains(QStringLiteral("too long")), qPrintable(created.reason()));

        int blocks = 0;
        const ConversionResult result =
            convert(FSource, mounted.root() + u'/' + longName + QStringLiteral(".mp3"),
                    ExistingOutput::Number, &blocks);
        QCOMPARE(result.error.kind, ConversionError::Kind::NameTooLong);
        QVERIFY2(result.error.describe().contains(QStringLiteral("260 bytes")),
                 qPrintable(result.error.describe()));
        QCOMPARE(blocks, 0);
        QCOMPARE(entries(mounted.root()), QStringList());
    }

    // quenby-cli writes the names FAT and exFAT refuse with "_", in folder names too: two names
    // that become one both arrive, a name at the longest a disk takes is shortened when it must be
    // numbered, and a second run finds every MP3 under the same name. An ordinary folder keeps
    // the names as they are. (The long names go to the disk's top folder: fusefat refuses a path
    // longer than 259 characters, as Windows does.)
    void replacedNames_data() { addDisks(); }
    void replacedNames()
    {
        QFETCH(Disk, disk);
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString sources = work();
        const QString live = sources + QStringLiteral("/Live: 1.");
        QVERIFY(QDir().mkpath(live));
        const QString x(249, u'x'); // with "?.flac" the longest name ext4 takes
        QStringList arguments{QStringLiteral("-r"), QStringLiteral("-o"), mounted.root(), live};
        for (const QString& name : {QStringLiteral("Live: 1./a?.flac"), QStringLiteral("Live: 1./a*.flac"),
                                    x + QStringLiteral("?.flac"), x + QStringLiteral("*.flac")}) {
            QVERIFY(writeTestFlac(sources + u'/' + name, {.seconds = 0.3}));
            if (name.startsWith(u'x'))
                arguments.append(sources + u'/' + name);
        }

        const auto run = [&](const QStringList& options) { return exitAndOutput(options + arguments); };
        const auto [status, said] = run({});
        QVERIFY2(status == 0, qPrintable(said));

        const bool fat = disk != Disk::Folder;
        const QString folder = fat ? QStringLiteral("Live_ 1_") : QStringLiteral("Live: 1.");
        QStringList top{folder};
        QStringList inFolder;
        if (fat) {
            top += {x + QStringLiteral("_.mp3"), x.left(247) + QStringLiteral(" (2).mp3")};
            inFolder = QStringList{QStringLiteral("a_ (2).mp3"), QStringLiteral("a_.mp3")};
        } else {
            top += {x + QStringLiteral("?.mp3"), x + QStringLiteral("*.mp3")};
            inFolder = QStringList{QStringLiteral("a*.mp3"), QStringLiteral("a?.mp3")};
        }
        top.sort();
        QCOMPARE(entries(mounted.root()), top);
        QCOMPARE(entries(mounted.root() + u'/' + folder), inFolder);
        QCOMPARE(said.count(QStringLiteral("renamed: ")), fat ? 4 : 0);
        QVERIFY2(said.contains(fat ? QStringLiteral("4 converted, 0 skipped, 0 failed, 4 renamed")
                                   : QStringLiteral("4 converted, 0 skipped, 0 failed, 0 renamed")),
                 qPrintable(said));
        for (const QString& name : inFolder)
            QVERIFY2(decodeMp3(mounted.root() + u'/' + folder + u'/' + name).ok, qPrintable(name));
        QVERIFY(decodeMp3(mounted.root() + u'/' + top.constLast()).ok);

        const auto [again, saidAgain] = run({QStringLiteral("--existing"), QStringLiteral("skip")});
        QCOMPARE(again, 0);
        QVERIFY2(saidAgain.contains(QStringLiteral("0 converted, 4 skipped, 0 failed")),
                 qPrintable(saidAgain));
        QCOMPARE(entries(mounted.root()), top);
        QCOMPARE(entries(mounted.root() + u'/' + folder), inFolder);
    }

    // Tagged MP3s with front covers of several sizes, as quenby-cli writes them and as --mirror
    // writes and then re-tags them. fusefat loses and misreads writes into a file's last, partly
    // filled cluster through an open that has written or read that cluster, and then refuses
    // writes behind it (EPERM): a tag written in place, a file read back through the open that
    // wrote it, and the LAME frame written over the start of an MP3 shorter than one cluster came
    // out broken. On every disk each MP3 is whole, and the plain run's are byte for byte those
    // made in an ordinary folder. (300 MB: FAT32 clusters of 4 KiB, as on a stick, which the
    // shortest MP3 does not fill.)
    void taggedFiles_data() { addDisks(); }
    void taggedFiles()
    {
        QFETCH(Disk, disk);
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 300); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString album = work() + QStringLiteral("/Album");
        QVERIFY(QDir().mkpath(album));
        const auto png = [](int size) {
            QByteArray data("\x89PNG\r\n\x1A\n");
            for (int i = 0; data.size() < size; ++i)
                data.append(static_cast<char>(i * 7));
            return data;
        };
        struct Track
        {
            const char* name;
            unsigned frames;
            int cover; // bytes; 0 for none
        };
        const Track tracks[] = {{"01 Short", 1152, 0},
                                {"02 Small cover", 44100, 3000},
                                {"03 Cover", 88200, 70000},
                                {"04 Large cover", 66150, 150000}};
        const auto writeTracks = [&](const QString& title) {
            for (const Track& track : tracks) {
                std::vector<TestPicture> pictures;
                if (track.cover > 0)
                    pictures.push_back({3, "image/png", "", png(track.cover)});
                if (!writeTaggedFlac(album + u'/' + QLatin1StringView(track.name) + QStringLiteral(".flac"),
                                     false, {"ARTIST=Artist", "TITLE=" + title.toUtf8() + track.name},
                                     pictures, track.frames))
                    return false;
            }
            return true;
        };
        QVERIFY(writeTracks(QStringLiteral("First ")));
        const QString reference = work();
        const auto [made, madeSaid] = exitAndOutput({QStringLiteral("-o"), reference, album});
        QVERIFY2(made == 0, qPrintable(madeSaid));

        const QString plain = mounted.root() + QStringLiteral("/plain");
        const auto [status, said] = exitAndOutput({QStringLiteral("-o"), plain, album});
        QVERIFY2(status == 0, qPrintable(said));
        for (const Track& track : tracks) {
            const QString name = u'/' + QLatin1StringView(track.name) + QStringLiteral(".mp3");
            QVERIFY2(readFile(plain + name) == readFile(reference + name), track.name);
        }

        const QString copy = mounted.root() + QStringLiteral("/copy");
        const QStringList mirror{QStringLiteral("--mirror"), QStringLiteral("-o"), copy, album};
        const auto checkCopy = [&](const QString& title) {
            for (const Track& track : tracks) {
                const QString mp3 =
                    copy + QStringLiteral("/Album/") + QLatin1StringView(track.name) + QStringLiteral(".mp3");
                QVERIFY2(isWholeMp3(mp3), track.name);
                QVERIFY2(readFile(mp3).contains(utf16(title + QLatin1StringView(track.name))), track.name);
            }
        };
        const auto [mirrored, mirroredSaid] = exitAndOutput(mirror);
        QVERIFY2(mirrored == 0 && mirroredSaid.contains(QStringLiteral("4 converted")),
                 qPrintable(mirroredSaid));
        checkCopy(QStringLiteral("First "));
        // Longer titles: each tag grows, and the MP3 behind it moves.
        QVERIFY(writeTracks(QStringLiteral("A second, longer title for ")));
        const auto [retagged, retaggedSaid] = exitAndOutput(mirror);
        QVERIFY2(retagged == 0 && retaggedSaid.contains(QStringLiteral("0 converted, 4 re-tagged")),
                 qPrintable(retaggedSaid));
        checkCopy(QStringLiteral("A second, longer title for "));
    }

    // Where the MP3 is moved over an empty reservation of its name, a run killed between the two
    // (here by strace, at the move) leaves that reservation under the MP3's name. The next run
    // recognises it as its own, by the record left beside it, and clears it: the MP3 gets its
    // plain name. An empty file of the user's, even one named like an MP3, stays.
    void killBetweenReservationAndMove_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("FAT32 through fusefat") << Disk::Fat32;
        QTest::newRow("exFAT through exfat-fuse") << Disk::ExFat;
    }
    void killBetweenReservationAndMove()
    {
        QFETCH(Disk, disk);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString out = mounted.root() + QStringLiteral("/x");
        QVERIFY(QDir().mkpath(out));
        QFile users(out + QStringLiteral("/empty.mp3"));
        QVERIFY(users.open(QIODevice::WriteOnly));
        users.close();

        QProcess killed;
        killed.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                              QStringLiteral("-e"), QStringLiteral("inject=rename:signal=KILL"),
                              QStringLiteral(QUENBY_CLI), QStringLiteral("-o"), out, FSource});
        QVERIFY(killed.waitForFinished(120000));
        QVERIFY2(QFileInfo(out + QStringLiteral("/song.mp3")).exists(), "the run was not killed at the move");
        QCOMPARE(QFileInfo(out + QStringLiteral("/song.mp3")).size(), 0);

        QProcess next;
        next.start(QStringLiteral(QUENBY_CLI), {QStringLiteral("-o"), out, FSource});
        QVERIFY(next.waitForFinished(120000));
        QCOMPARE(next.exitCode(), 0);
        // (See nearlyFullDisk for the wait.)
        QTRY_COMPARE_WITH_TIMEOUT(
            entries(out), (QStringList{QStringLiteral("empty.mp3"), QStringLiteral("song.mp3")}), 20000);
        QVERIFY(decodeMp3(out + QStringLiteral("/song.mp3")).ok);
        QCOMPARE(QFileInfo(out + QStringLiteral("/empty.mp3")).size(), 0);
    }

    // A file is flushed and named on a thread of its own while the next ones encode. A run killed
    // there (strace holds it at the step until the kill) leaves under MP3 names only files that
    // are whole, never one still waiting for its flush or its turn; the next run removes the
    // temporary files it left and converts the rest.
    void killWhilePublishing_data()
    {
        QTest::addColumn<QString>("hold"); // strace's injection that holds the run
        QTest::addColumn<int>("named");    // MP3 files named when it is killed
        QTest::addColumn<int>(
            "unfinished"); // temporary files then: in its publishing or waiting, and encoding
        QTest::newRow("the first file in its flush, the next waiting, the third encoding")
            << QStringLiteral("inject=fsync:delay_enter=30000000") << 0 << 3;
        QTest::newRow("the first file named, its folder not yet flushed")
            << QStringLiteral("inject=rename,renameat2:delay_exit=30000000") << 1 << 2;
    }
    void killWhilePublishing()
    {
        QFETCH(QString, hold);
        QFETCH(int, named);
        QFETCH(int, unfinished);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        const QString sources = work();
        const QString out = work();
        QStringList arguments{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("-o"), out};
        for (const char* name : {"/one.flac", "/two.flac", "/three.flac"}) {
            QVERIFY(writeTestFlac(sources + QLatin1StringView(name), {.seconds = 1.0}));
            arguments.append(sources + QLatin1StringView(name));
        }
        const auto count = [&](const QString& suffix) {
            const QStringList found = entries(out);
            return static_cast<int>(std::count_if(
                found.cbegin(), found.cend(), [&](const QString& name) { return name.endsWith(suffix); }));
        };

        QProcess held;
        held.start(strace,
                   QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                               QStringLiteral("-e"), hold, QStringLiteral(QUENBY_CLI)} +
                       arguments);
        QVERIFY(held.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral(".mp3")) == named &&
                                     count(QStringLiteral(".mp3.part")) == unfinished,
                                 60000);
        // strace's own child is quenby-cli.
        const QByteArray children =
            readFile(QStringLiteral("/proc/%1/task/%1/children").arg(held.processId())).trimmed();
        QVERIFY2(!children.isEmpty() && !children.contains(' '), children.constData());
        QCOMPARE(::kill(children.toInt(), SIGKILL), 0);
        // strace ends once every process it follows, the encoders too, has ended.
        QVERIFY(held.waitForFinished(60000));
        QCOMPARE(count(QStringLiteral(".mp3")), named);
        for (const QString& name : entries(out)) {
            if (!name.endsWith(QStringLiteral(".mp3")))
                continue;
            const DecodedMp3 decoded = decodeMp3(out + u'/' + name);
            QVERIFY2(decoded.ok && decoded.seconds > 0.9, qPrintable(name));
        }

        QProcess next;
        next.start(QStringLiteral(QUENBY_CLI),
                   QStringList{QStringLiteral("--existing"), QStringLiteral("skip")} + arguments);
        QVERIFY(next.waitForFinished(120000));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(entries(out), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("three.mp3"),
                                            QStringLiteral("two.mp3")}));
        for (const QString& name : entries(out))
            QVERIFY2(decodeMp3(out + u'/' + name).ok, qPrintable(name));
    }

    // A disk with room for about half the MP3: the file fails with a reason and leaves nothing.
    void nearlyFullDisk_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("FAT32 through fusefat") << Disk::Fat32;
        QTest::newRow("exFAT through exfat-fuse") << Disk::ExFat;
    }
    void nearlyFullDisk()
    {
        QFETCH(Disk, disk);
        // Long enough that half its MP3 is many clusters of either disk.
        const QString source = FDir.filePath(QStringLiteral("long.flac"));
        const QString reference = FDir.filePath(QStringLiteral("reference.mp3"));
        if (!QFile::exists(reference)) {
            QVERIFY(writeTestFlac(source, {.seconds = 30.0}));
            QVERIFY(convert(source, reference).converted());
        }
        const qint64 mp3Size = QFileInfo(reference).size();

        MountedDisk mounted;
        if (const QString why = mounted.mount(disk, work(), 40); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString root = mounted.root();
        // Filled up to the last byte (fusefat tells no free space), then half an MP3 of room made.
        const QString filler = root + QStringLiteral("/keep.bin");
        {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray chunk(64 << 10, 'k');
            while (file.write(chunk) == chunk.size()) {
            }
            file.close();
            QVERIFY(file.size() > mp3Size);
            QVERIFY(file.resize(file.size() - mp3Size / 2));
        }
        const ConversionResult result = convert(source, root + QStringLiteral("/full.mp3"));
        QVERIFY(!result.converted());
        const QList<ConversionError::Kind> reasons{ConversionError::Kind::EncoderFailed,
                                                   ConversionError::Kind::DiskFull,
                                                   ConversionError::Kind::CannotWriteOutput};
        QVERIFY2(reasons.contains(result.error.kind), qPrintable(result.error.describe()));
        qInfo() << "full disk:" << result.error.describe();
        // fusefat hands a file closed just before its removal its last release a moment later,
        // and until then shows it under a hidden name of its own.
        QTRY_COMPARE_WITH_TIMEOUT(entries(root), QStringList{QStringLiteral("keep.bin")}, 20000);
    }
};

QTEST_GUILESS_MAIN(TestFileSystems)
#include "TestFileSystems.moc"
