#include "CliRun.h"
#include "FileContents.h"
#include "TestAudio.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

namespace {

// Every run here: in a UTF-8 locale, with TMPDIR in tmp.
CliOptions utf8Options(const QString& tmp)
{
    return {.locale = QStringLiteral("C.UTF-8"), .temporaryFolder = tmp};
}

// The playlist without Quenby's marker line, which holds a digest or the copy's identity.
QByteArray withoutMarker(QByteArray data)
{
    const qsizetype at = data.indexOf("#QUENBY_");
    if (at >= 0)
        data.remove(at, data.indexOf('\n', at) + 1 - at);
    return data;
}

} // namespace

class TestCliPlaylists : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir;

    QString folder(const QString& name)
    {
        const QString path = FDir.filePath(name);
        QDir().mkpath(path + QStringLiteral("/tmp"));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // A folder given with a trailing slash puts its contents, playlists too, at the top of the
    // output folder: in a plain run, and in a copy kept in step, which moves there from the
    // folder's name and leaves nothing below it.
    void trailingSlashPutsTheContentsAtTheTop()
    {
        const QString root = folder(QStringLiteral("contents"));
        const QString music = root + QStringLiteral("/Music/");
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(music + QStringLiteral("Album")));
        QVERIFY(writeTestFlac(music + QStringLiteral("Album/01.flac"), {.seconds = 0.2}));
        QVERIFY(writeFile(music + QStringLiteral("Lists/mix.m3u8"), "../Album/01.flac\n"));

        const QString plain = root + QStringLiteral("/plain");
        CliRun run = runCli({QStringLiteral("-r"), QStringLiteral("-o"), plain, music}, utf8Options(tmp));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesBelow(plain),
                 (QStringList{QStringLiteral("Album/01.mp3"), QStringLiteral("Lists/mix.m3u8")}));
        QCOMPARE(withoutMarker(readFile(plain + QStringLiteral("/Lists/mix.m3u8"))),
                 QByteArray("../Album/01.mp3\n"));

        const QString copy = root + QStringLiteral("/copy");
        run =
            runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), copy, root + QStringLiteral("/Music")},
                   utf8Options(tmp));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/Music/Lists/mix.m3u8")));
        run = runCli({QStringLiteral("--mirror"), QStringLiteral("-o"), copy, music}, utf8Options(tmp));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(
            run.out.contains(QStringLiteral("moved: %1/Music/Album/01.mp3 -> %1/Album/01.mp3").arg(copy)),
            qPrintable(run.out));
        QVERIFY2(!run.out.contains(QLatin1String("converted")), qPrintable(run.out));
        const QMap<QString, QByteArray> files = contentsBelow(copy);
        QCOMPARE(QSet<QString>(files.keyBegin(), files.keyEnd()),
                 (QSet<QString>{QStringLiteral(".quenby-copy"), QStringLiteral(".quenby-state"),
                                QStringLiteral("Album/01.mp3"), QStringLiteral("Lists/mix.m3u8")}));
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/Music")));
        QCOMPARE(withoutMarker(files.value(QStringLiteral("Lists/mix.m3u8"))),
                 QByteArray("../Album/01.mp3\n"));
    }

    // -o: each playlist lands where the tree puts it and names the MP3s as they were published: a
    // numbered name, a name fitted to the disk, from a playlist in another folder with Windows
    // separators; what has no MP3 is left out with a warning.
    void plainRunWritesPlaylistsIntoTheOutputFolder()
    {
        const QString root = folder(QStringLiteral("plain"));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString out = root + QStringLiteral("/out");
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(album));
        for (const char* name : {"01.flac", "a?b.flac"})
            QVERIFY(writeTestFlac(album + QLatin1String(name), {.seconds = 0.2}));
        QVERIFY(writeFile(album + QStringLiteral("bad.flac"), "no FLAC at all"));
        QVERIFY(writeFile(out + QStringLiteral("/Music/Album/01.mp3"), "the user's own"));
        // Windows-1252 with CRLF.
        const QByteArray list =
            "#EXTM3U\r\n#EXTINF:1,Caf\xE9\r\n01.flac\r\n#EXTINF:2,Bad\r\nbad.flac\r\na?b.flac\r\n"
            "http://radio.example/live\r\nmissing.flac\r\n" +
            (album + QStringLiteral("01.flac")).toUtf8() + "\r\n";
        QVERIFY(writeFile(album + QStringLiteral("list.m3u"), list));
        QVERIFY(writeFile(root + QStringLiteral("/Music/Lists/mix.m3u8"), "..\\Album\\a?b.flac\n"));
        // One name once fitted: the later playlist is not written.
        QVERIFY(writeFile(root + QStringLiteral("/Music/Lists/z?.m3u8"), "../Album/01.flac\n"));
        QVERIFY(writeFile(root + QStringLiteral("/Music/Lists/z_.m3u8"), "../Album/01.flac\n"));
        const QStringList arguments{QStringLiteral("-r"), QStringLiteral("--portable-names"),
                                    QStringLiteral("-o"), out, root + QStringLiteral("/Music")};

        const CliRun run = runCli(arguments, utf8Options(tmp));
        QCOMPARE(run.exitCode, 1); // bad.flac failed
        QVERIFY2(run.out.contains(
                     QStringLiteral("written: %1list.m3u -> %2/Music/Album/list.m3u").arg(album, out)),
                 qPrintable(run.out));
        const QByteArray written = readFile(out + QStringLiteral("/Music/Album/list.m3u"));
        QVERIFY2(written.startsWith("#EXTM3U\r\n#QUENBY_MADE_FROM:"), written.constData());
        QCOMPARE(withoutMarker(written),
                 QByteArray("#EXTM3U\r\n#EXTINF:1,Caf\xE9\r\n01 (2).mp3\r\na_b.mp3\r\n"
                            "http://radio.example/live\r\n01 (2).mp3\r\n"));
        QCOMPARE(withoutMarker(readFile(out + QStringLiteral("/Music/Lists/mix.m3u8"))),
                 QByteArray("..\\Album\\a_b.mp3\n"));
        QVERIFY2(run.err.contains(QLatin1String("line 5 (bad.flac): its FLAC file has no MP3")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("line 8 (missing.flac): there is no such file")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("playlists: 3 written")), qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("written: %1/Music/Lists/z?.m3u8").arg(root)),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("skipped: %1/Music/Lists/z_.m3u8").arg(root)),
                 qPrintable(run.out));

        // Again with overwrite, which replaces the MP3 in 01's way: the playlist follows the name
        // Quenby's copy of it names now. A file of the user's at a playlist's place is kept.
        QVERIFY(writeFile(out + QStringLiteral("/Music/Lists/mix.m3u8"), "mine\n"));
        const CliRun again =
            runCli(QStringList{QStringLiteral("--existing"), QStringLiteral("overwrite")} + arguments,
                   utf8Options(tmp));
        QCOMPARE(withoutMarker(readFile(out + QStringLiteral("/Music/Album/list.m3u"))),
                 QByteArray("#EXTM3U\r\n#EXTINF:1,Caf\xE9\r\n01.mp3\r\na_b.mp3\r\n"
                            "http://radio.example/live\r\n01.mp3\r\n"));
        QCOMPARE(readFile(out + QStringLiteral("/Music/Lists/mix.m3u8")), QByteArray("mine\n"));
        QVERIFY2(again.out.contains(QStringLiteral("skipped: %1/Music/Lists/mix.m3u8").arg(root)),
                 qPrintable(again.out));

        // And once more: nothing changed, so nothing is written.
        const CliRun third = runCli(arguments, utf8Options(tmp));
        QVERIFY2(third.out.contains(QStringLiteral("up to date: %1list.m3u").arg(album)),
                 qPrintable(third.out));
        QVERIFY2(!third.out.contains(QLatin1String("written:")), qPrintable(third.out));

        // --no-playlists (a profile may hold it) writes none.
        const QString bare = root + QStringLiteral("/bare");
        QVERIFY(runCli({QStringLiteral("--no-playlists"), QStringLiteral("-r"), QStringLiteral("-o"), bare,
                        root + QStringLiteral("/Music")},
                       utf8Options(tmp))
                    .err.contains(QLatin1String("2 converted")));
        QVERIFY(!QFile::exists(bare + QStringLiteral("/Music/Album/list.m3u")));
        QVERIFY(!QFile::exists(bare + QStringLiteral("/Music/Lists")));

        // Without -o there is no copy to write a playlist into; the source's stays as it was.
        const CliRun beside = runCli({album, album + QStringLiteral("list.m3u")}, utf8Options(tmp));
        QCOMPARE(beside.exitCode, 1);
        QCOMPARE(readFile(album + QStringLiteral("list.m3u")), list);
        QVERIFY(!beside.out.contains(QLatin1String("list.m3u")));
        QVERIFY2(
            beside.err.contains(QStringLiteral("ignored (no FLAC, WAV or AIFF file): %1list.m3u").arg(album)),
            qPrintable(beside.err));
    }

    // A playlist of absolute paths, in a folder of its own, works on the device: in the copy of
    // both a plain run and the mirror every entry is relative to the playlist's folder and names
    // an MP3 that is there.
    void copiedPlaylistsHoldOnlyRelativeEntries()
    {
        const QString root = folder(QStringLiteral("relative"));
        const QString music = root + QStringLiteral("/Music");
        const QString tmp = root + QStringLiteral("/tmp");
        QByteArray list = "#EXTM3U\n";
        for (const char* name : {"Artist/Album/01.flac", "Artist/Album/02.flac", "Other/Best Of/03.flac"}) {
            const QString flac = music + u'/' + QLatin1String(name);
            QVERIFY(QDir().mkpath(QFileInfo(flac).path()));
            QVERIFY(writeTestFlac(flac, {.seconds = 0.2}));
            list += "#EXTINF:1,Song\n" + flac.toUtf8() + '\n';
        }
        QVERIFY(writeFile(music + QStringLiteral("/Playlists/mix.m3u8"), list));

        for (const QStringList& mode :
             {QStringList{QStringLiteral("-r")}, QStringList{QStringLiteral("--mirror")}}) {
            const QString dest = root + u'/' + mode.first().mid(1) + QStringLiteral("-copy");
            const CliRun run =
                runCli(mode + QStringList{QStringLiteral("-o"), dest, music}, utf8Options(tmp));
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            const QString copyFolder = dest + QStringLiteral("/Music/Playlists/");
            const QByteArray written = readFile(copyFolder + QStringLiteral("mix.m3u8"));
            QStringList entries;
            for (const QByteArray& line : written.split('\n'))
                if (!line.isEmpty() && !line.startsWith('#'))
                    entries.append(QString::fromUtf8(line));
            QCOMPARE(entries, (QStringList{QStringLiteral("../Artist/Album/01.mp3"),
                                           QStringLiteral("../Artist/Album/02.mp3"),
                                           QStringLiteral("../Other/Best Of/03.mp3")}));
            for (const QString& entry : entries)
                QVERIFY2(QFileInfo(copyFolder + entry).isFile(), qPrintable(entry));
            QCOMPARE(written.count("#EXTINF:1,Song\n"), 3);
        }
    }

    // --mirror keeps its playlists in step with the MP3s' names and the source playlists, and
    // never touches a playlist it did not write.
    void mirrorKeepsItsPlaylistsInStep()
    {
        const QString root = folder(QStringLiteral("mirror"));
        const QString album = root + QStringLiteral("/Music/Album/");
        const QString dest = root + QStringLiteral("/DEST");
        const QString copy = dest + QStringLiteral("/Music/Album/");
        const QString tmp = root + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(album));
        for (const char* name : {"01.flac", "a?b.flac"})
            QVERIFY(writeTestFlac(album + QLatin1String(name), {.seconds = 0.2}));
        QVERIFY(writeFile(album + QStringLiteral("list.m3u8"), "#EXTM3U\n01.flac\na?b.flac\n"));
        QVERIFY(writeFile(album + QStringLiteral("user.m3u"), "01.flac\n"));
        QVERIFY(writeFile(copy + QStringLiteral("user.m3u"), "the user's own\n"));
        const QStringList arguments{QStringLiteral("--mirror"), QStringLiteral("-o"), dest,
                                    root + QStringLiteral("/Music")};

        const CliRun first = runCli(arguments, utf8Options(tmp));
        QCOMPARE(first.exitCode, 1);
        QVERIFY2(
            first.out.contains(
                QStringLiteral("failed: %1user.m3u: a file that Quenby did not write stands at").arg(album)),
            qPrintable(first.out));
        const QByteArray written = readFile(copy + QStringLiteral("list.m3u8"));
        QVERIFY2(written.contains("\n#QUENBY_COPY:"), written.constData());
        QCOMPARE(withoutMarker(written), QByteArray("#EXTM3U\n01.mp3\na?b.mp3\n"));

        // Names fitted for a stick move an MP3: a dry run says that the playlist follows and
        // changes nothing; the run rewrites it.
        const QStringList portable = QStringList{QStringLiteral("--portable-names")} + arguments;
        const auto before = contentsBelow(dest);
        const CliRun dry = runCli(QStringList{QStringLiteral("--dry-run")} + portable, utf8Options(tmp));
        QVERIFY2(dry.out.contains(QStringLiteral("write: %1list.m3u8 -> %2list.m3u8").arg(album, copy)),
                 qPrintable(dry.out));
        QCOMPARE(contentsBelow(dest), before);
        QVERIFY(runCli(portable, utf8Options(tmp))
                    .out.contains(QStringLiteral("written: %1list.m3u8").arg(album)));
        QCOMPARE(withoutMarker(readFile(copy + QStringLiteral("list.m3u8"))),
                 QByteArray("#EXTM3U\n01.mp3\na_b.mp3\n"));

        // The source playlist gone: its copy goes; the user's stays.
        QVERIFY(QFile::remove(album + QStringLiteral("list.m3u8")));
        QVERIFY(QFile::remove(album + QStringLiteral("user.m3u")));
        const CliRun removed = runCli(portable, utf8Options(tmp));
        QCOMPARE(removed.exitCode, 0);
        QVERIFY2(removed.out.contains(QStringLiteral("removed: %1list.m3u8").arg(copy)),
                 qPrintable(removed.out));
        QVERIFY(!QFile::exists(copy + QStringLiteral("list.m3u8")));
        QCOMPARE(readFile(copy + QStringLiteral("user.m3u")), QByteArray("the user's own\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliPlaylists)
#include "TestCliPlaylists.moc"
