/*
 * Checks how playlists that name FLAC files become playlists that name their MP3s, at two levels.
 * rewritePlaylist works on bytes in memory with a simple callback, which pins encodings, line ends
 * and the place of the marker line. copyPlaylist and removeStalePlaylists work on real files below
 * one shared temporary folder, where each test has a subfolder of its own. PlaylistTargets carries
 * the link between the two sides: it is told which sources exist and which MP3 each one got, and
 * the copying looks entries up in it. Some tests copy repeatedly to one target, so the order of
 * their calls matters.
 */
#include "FileContents.h"
#include "TestFolder.h"
#include "library/Playlists/PlaylistCopies.h"
#include "library/Playlists/PlaylistText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// "x.flac" becomes "x.mp3"; "zh.flac" becomes a name Windows-1252 cannot spell; "gone.flac" has
// no MP3.
QString rewriteForTest(const QString& entry, QString& problem)
{
    // An empty result with problem set tells rewritePlaylist to drop the entry, which the rows
    // below count as one warning.
    if (entry.startsWith(QLatin1String("gone"))) {
        problem = QStringLiteral("gone");
        return {};
    }
    // U+0416 is a Cyrillic letter, so the name can be written in UTF-8 but not in Windows-1252.
    if (entry == QLatin1String("zh.flac"))
        return QString(QChar(0x416)) + QStringLiteral(".mp3");
    // replace() changes the string it is called on, so it works on a copy of the const entry.
    return QString(entry).replace(QLatin1String(".flac"), QLatin1String(".mp3"));
}

} // namespace

class TestPlaylists : public QObject
{
    Q_OBJECT

private:
    // The folder outlives the single tests and data rows, so files left by one row are still there
    // for the next.
    TestFolder FDir;

private Q_SLOTS:
    // When initTestCase fails, QTest runs none of the tests, so none of them works with an
    // unusable folder.
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void rewritesTextInItsEncoding_data()
    {
        QTest::addColumn<QByteArray>("input");
        // True stands for a playlist that must be UTF-8, as the m3u8 row has it; false lets
        // Windows-1252 be tried as well.
        QTest::addColumn<bool>("utf8Only");
        QTest::addColumn<bool>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("warnings");

        // The marker goes below the #EXTM3U line and takes over its CRLF. gone.flac leaves
        // together with "#EXTINF:2,Two", while the note before them stays. The callback would turn
        // the radio URL's .flac into .mp3, so its unchanged line shows that URLs are left alone.
        QTest::newRow("extended, CRLF and BOM kept, a dropped entry takes its #EXTINF")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,One\r\na.flac\r\n# note\r\n#EXTINF:2,Two\r\n"
                          "gone.flac\r\n#EXTINF:-1,Radio\r\nhttp://radio.example/a.flac\r\n")
            << true << true
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#MARK\r\n#EXTINF:1,One\r\na.mp3\r\n# note\r\n"
                          "#EXTINF:-1,Radio\r\nhttp://radio.example/a.flac\r\n")
            << 1;
        // Without an #EXTM3U line the marker comes first. The blanks around b.flac are dropped,
        // and the output ends in a line break although the input had none.
        QTest::newRow("plain, LF, no final line break, marker first")
            << QByteArray("a.flac\n  b.flac  \ngone.flac") << false << true
            << QByteArray("#MARK\na.mp3\nb.mp3\n") << 1;
        QTest::newRow("m3u that is valid UTF-8 stays UTF-8")
            << QByteArray("Caf\xC3\xA9.flac\n") << false << true << QByteArray("#MARK\nCaf\xC3\xA9.mp3\n")
            << 0;
        // A lone E9 byte followed by "t" is not valid UTF-8, so the text is read as Windows-1252.
        // There 80 is the euro sign, which Latin-1 does not have, and it must come out as the same
        // byte.
        QTest::newRow("m3u in Windows-1252 stays Windows-1252")
            << QByteArray("#EXTINF:1,\x80 \xE9t\xE9\n\xE9t\xE9.flac\n") << false << true
            << QByteArray("#MARK\n#EXTINF:1,\x80 \xE9t\xE9\n\xE9t\xE9.mp3\n") << 0;
        // The E9 bytes make this playlist Windows-1252, so the name returned for zh.flac cannot be
        // written. The entry goes with its #EXTINF line and gives the one warning, while the next
        // entry stays.
        QTest::newRow("a name Windows-1252 cannot spell is left out")
            << QByteArray("#EXTINF:1,\xE9\nzh.flac\n\xE9.flac\n") << false << true
            << QByteArray("#MARK\n\xE9.mp3\n") << 1;
        // Much the same bytes as in the Windows-1252 row, but with utf8Only there is no second
        // encoding to fall back on.
        QTest::newRow("m3u8 that is not UTF-8 is no text")
            << QByteArray("\xE9t\xE9.flac\n") << true << false << QByteArray() << 0;
        // 81 is a stray continuation byte in UTF-8 and unassigned in Windows-1252, so both
        // readings fail.
        QTest::newRow("m3u with a byte Windows-1252 lacks is no text")
            << QByteArray("a\x81.flac\n") << false << false << QByteArray() << 0;
        // The byte order mark settles the encoding: although utf8Only is false, the lone E9 is not
        // tried as Windows-1252.
        QTest::newRow("a BOM that is followed by no UTF-8 is no text")
            << QByteArray("\xEF\xBB\xBF\xE9.flac\n") << false << false << QByteArray() << 0;
    }

    void rewritesTextInItsEncoding()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, utf8Only);
        QFETCH(bool, text);
        QFETCH(QByteArray, expected);
        QFETCH(int, warnings);
        const RewrittenPlaylist result = rewritePlaylist(input, utf8Only, "#MARK", rewriteForTest);
        QCOMPARE(result.text, text);
        // For input that is no text, the expected data and warning count in the rows are only
        // fillers and are not compared.
        if (!text)
            return;
        QCOMPARE(result.data, expected);
        QCOMPARE(result.warnings.size(), warnings);
    }

    // A playlist in Lists/ beside Album/ points at the MP3s under the names they were given, from
    // its own new place.
    void copyPointsAtThePublishedMp3s()
    {
        const QString root = FDir.filePath(QStringLiteral("copy"));
        const QString album = root + QStringLiteral("/Music/Album/");
        for (const char* name : {"01.flac", "02.flac", "03.flac", "failed.flac"})
            QVERIFY(writeFile(album + QLatin1String(name), "fLaC"));
        // This file exists but is never added to the targets, so its warning has to differ from
        // the one for missing.flac, which is not on disk at all.
        QVERIFY(writeFile(root + QStringLiteral("/elsewhere.flac"), "fLaC"));
        const QString out = root + QStringLiteral("/out");
        // Eight entries: relative, absolute, with backslashes, three that have no MP3 for
        // different reasons, a URL and a link.
        const QByteArray playlist = "#EXTM3U\n"
                                    "../Album/01.flac\n" +
                                    (album + QStringLiteral("02.flac")).toUtf8() +
                                    "\n"
                                    "..\\Album\\03.flac\n"
                                    "../Album/failed.flac\n"
                                    "../Album/missing.flac\n"
                                    "../../elsewhere.flac\n"
                                    "https://example.org/x.flac\n"
                                    "linked.flac\n";
        // The second value is the playlist's folder below the output, so the copy is expected at
        // out/Music/Lists/mix.m3u.
        const GatheredSource source{root + QStringLiteral("/Music/Lists/mix.m3u"),
                                    QStringLiteral("Music/Lists")};
        QVERIFY(writeFile(source.path, playlist));
        // A link to a source is that source.
        QVERIFY(QFile::link(album + QStringLiteral("01.flac"),
                            root + QStringLiteral("/Music/Lists/linked.flac")));

        // Sources and MP3s are registered separately. failed.flac gets only the first step, which
        // makes it a known source without an MP3.
        PlaylistTargets targets;
        for (const char* name : {"01.flac", "02.flac", "03.flac", "failed.flac"})
            targets.addSource(album + QLatin1String(name));
        // 01 took a numbered name, 02 a name fitted to the disk.
        targets.addMp3(album + QStringLiteral("01.flac"), out + QStringLiteral("/Music/Album/01 (2).mp3"));
        targets.addMp3(album + QStringLiteral("02.flac"), out + QStringLiteral("/Music/Album/0_2.mp3"));
        targets.addMp3(album + QStringLiteral("03.flac"), out + QStringLiteral("/Music/Album/03.mp3"));
        PlaylistCopying copying;
        copying.output = {false, out};

        const PlaylistResult result = copyPlaylist(source, targets, copying);
        QCOMPARE(result.outcome, PlaylistOutcome::Written);
        QCOMPARE(result.target, out + QStringLiteral("/Music/Lists/mix.m3u"));
        const QList<QByteArray> lines = readFile(result.target).split('\n');
        // The #EXTM3U line, the mark, the five entries that are left of eight, and the empty piece
        // that split() gives after the last line break.
        QCOMPARE(lines.size(), 8);
        QVERIFY(lines[1].startsWith("#QUENBY_MADE_FROM:"));
        // The absolute entry for 02 became relative, the backslashes of 03 stayed, and linked.flac
        // turned into the MP3 of 01, the file it points to.
        QCOMPARE(lines.mid(2),
                 (QList<QByteArray>{"../Album/01 (2).mp3", "../Album/0_2.mp3", "..\\Album\\03.mp3",
                                    "https://example.org/x.flac", "../Album/01 (2).mp3", ""}));
        QCOMPARE(result.warnings.size(), 3);
        // The warnings come in the order of the entries they are about: failed, missing,
        // elsewhere.
        QVERIFY2(result.warnings[0].contains(QLatin1String("not converted")), qPrintable(result.warnings[0]));
        QVERIFY2(result.warnings[1].contains(QLatin1String("no such file")), qPrintable(result.warnings[1]));
        QVERIFY2(result.warnings[2].contains(QLatin1String("not among")), qPrintable(result.warnings[2]));

        // Again with the same names: nothing to write. With another name: Quenby's own copy is
        // replaced.
        QCOMPARE(copyPlaylist(source, targets, copying).outcome, PlaylistOutcome::Unchanged);
        // Adding an MP3 for a source that already has one replaces the earlier name, so the text
        // of the copy changes and it has to be written again.
        targets.addMp3(album + QStringLiteral("03.flac"), out + QStringLiteral("/Music/Album/03 (2).mp3"));
        QCOMPARE(copyPlaylist(source, targets, copying).outcome, PlaylistOutcome::Written);
        QVERIFY(readFile(result.target).contains("..\\Album\\03 (2).mp3"));
    }

    // However the source names a file, its copy names the MP3 relative to the copy's own folder,
    // here a Playlists folder beside the artists': the copy is played where it is mounted under
    // another path. The #EXT lines stay as they are; an entry without an MP3 goes with its #EXTINF.
    void entriesBecomeRelativeToTheCopy_data()
    {
        QTest::addColumn<QString>("entry");      // "SRC" stands for the source folder's absolute path
        QTest::addColumn<QByteArray>("written"); // empty: left out

        QTest::newRow("relative") << QStringLiteral("../Artist/Album/01.flac")
                                  << QByteArray("../Artist/Album/01.mp3");
        // The "." parts vanish, so the result is the same as for the plain relative entry.
        QTest::newRow("relative through .")
            << QStringLiteral("./../Artist/./Album/01.flac") << QByteArray("../Artist/Album/01.mp3");
        QTest::newRow("relative with backslashes")
            << QStringLiteral("..\\Artist\\Album\\01.flac") << QByteArray("..\\Artist\\Album\\01.mp3");
        QTest::newRow("absolute") << QStringLiteral("SRC/Artist/Album/01.flac")
                                  << QByteArray("../Artist/Album/01.mp3");
        QTest::newRow("absolute, unclean") << QStringLiteral("SRC/Playlists/..//Artist/Album/01.flac")
                                           << QByteArray("../Artist/Album/01.mp3");
        // Linked is a symbolic link to Artist, so this path equals no registered source as text.
        // It is found only once the link is resolved.
        QTest::newRow("absolute through a linked folder")
            << QStringLiteral("SRC/Linked/Album/01.flac") << QByteArray("../Artist/Album/01.mp3");
        // An MP3 in the copy's own folder is named without any folder part.
        QTest::newRow("absolute, beside the playlist")
            << QStringLiteral("SRC/Playlists/intro.flac") << QByteArray("intro.mp3");
        QTest::newRow("absolute, MP3 name given by the run")
            << QStringLiteral("SRC/Artist/Album/02.flac") << QByteArray("../Artist/Album/02 (2).mp3");
        // 03.flac is a registered source without an MP3, while 04.flac in the next row does not
        // exist. Both are left out with one warning.
        QTest::newRow("absolute, not converted")
            << QStringLiteral("SRC/Artist/Album/03.flac") << QByteArray();
        QTest::newRow("absolute, no such file") << QStringLiteral("SRC/Artist/Album/04.flac") << QByteArray();
        QTest::newRow("URL") << QStringLiteral("https://example.org/01.flac")
                             << QByteArray("https://example.org/01.flac");
        // It points to the same file as the "absolute" row, yet being a URL it is passed through
        // and still names the FLAC.
        QTest::newRow("file URL, kept as a URL") << QStringLiteral("file://SRC/Artist/Album/01.flac")
                                                 << QByteArray("file://SRC/Artist/Album/01.flac");
    }

    void entriesBecomeRelativeToTheCopy()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, written);
        const QString src = FDir.filePath(QStringLiteral("forms/src"));
        const QString dest = FDir.filePath(QStringLiteral("forms/dest"));
        // The real folder is put in here because the rows are written without it. An empty written
        // stays empty and so keeps its meaning of "left out".
        entry.replace(QLatin1String("SRC"), src);
        written.replace("SRC", src.toUtf8());
        for (const char* name :
             {"Artist/Album/01.flac", "Artist/Album/02.flac", "Artist/Album/03.flac", "Playlists/intro.flac"})
            QVERIFY(writeFile(src + u'/' + QLatin1String(name), "fLaC"));
        const QString linked = src + QStringLiteral("/Linked");
        // QFile::link fails when the name already exists, and the folder is kept between rows, so
        // only the first row creates the link.
        QVERIFY(QFileInfo(linked).isSymLink() || QFile::link(src + QStringLiteral("/Artist"), linked));
        // intro.flac is not added as a source, only with its MP3 further down; that alone has to
        // be enough for an entry to find it.
        PlaylistTargets targets;
        for (const char* name : {"01", "02", "03"})
            targets.addSource(src + QStringLiteral("/Artist/Album/%1.flac").arg(QLatin1String(name)));
        targets.addMp3(src + QStringLiteral("/Artist/Album/01.flac"),
                       dest + QStringLiteral("/Artist/Album/01.mp3"));
        targets.addMp3(src + QStringLiteral("/Artist/Album/02.flac"),
                       dest + QStringLiteral("/Artist/Album/02 (2).mp3"));
        targets.addMp3(src + QStringLiteral("/Playlists/intro.flac"),
                       dest + QStringLiteral("/Playlists/intro.mp3"));
        const GatheredSource source{src + QStringLiteral("/Playlists/x.m3u8"), QStringLiteral("Playlists")};
        QVERIFY(writeFile(source.path, "#EXTM3U\n#EXTINF:1,One\n" + entry.toUtf8() + "\n# note\n"));
        PlaylistCopying copying;
        copying.output = {false, dest};

        // The outcome is not compared: all rows write to one target, so a row may find the text it
        // needs already there from the row before.
        const PlaylistResult result = copyPlaylist(source, targets, copying);
        QCOMPARE(result.target, dest + QStringLiteral("/Playlists/x.m3u8"));
        QCOMPARE(result.warnings.size(), written.isEmpty() ? 1 : 0);
        QList<QByteArray> lines = readFile(result.target).split('\n');
        // The size is checked first so that lines[1] exists. The mark is then taken out, since
        // only its beginning is known here.
        QVERIFY(lines.size() > 1 && lines[1].startsWith("#QUENBY_MADE_FROM:"));
        lines.removeAt(1);
        // A dropped entry takes its #EXTINF line along, but not the note that follows. The last,
        // empty item comes from the final line break.
        const QList<QByteArray> expected =
            written.isEmpty() ? QList<QByteArray>{"#EXTM3U", "# note", ""}
                              : QList<QByteArray>{"#EXTM3U", "#EXTINF:1,One", written, "# note", ""};
        QCOMPARE(lines, expected);
    }

    // Only a copy marked as Quenby's for that very place is replaced or removed.
    void userFilesAreNeverTouched()
    {
        const QString root = FDir.filePath(QStringLiteral("owner"));
        const QString out = root + QStringLiteral("/out");
        QVERIFY(writeFile(root + QStringLiteral("/Music/a.flac"), "fLaC"));
        const GatheredSource source{root + QStringLiteral("/Music/list.m3u8"), QStringLiteral("Music")};
        QVERIFY(writeFile(source.path, "a.flac\n"));
        PlaylistTargets targets;
        targets.addMp3(root + QStringLiteral("/Music/a.flac"), out + QStringLiteral("/Music/a.mp3"));
        PlaylistCopying plain;
        plain.output = {false, out};
        // Both runs share the output folder and so aim at the same target; they differ in the
        // mirror flag and the copy id.
        PlaylistCopying mirror = plain;
        mirror.mirror = true;
        mirror.copyId = QStringLiteral("c0ffee");
        const QString target = out + QStringLiteral("/Music/list.m3u8");

        // The user's file, and a plain run's copy, are not the mirror's.
        QVERIFY(writeFile(target, "mine\n"));
        QCOMPARE(copyPlaylist(source, targets, plain).outcome, PlaylistOutcome::Kept);
        QCOMPARE(copyPlaylist(source, targets, mirror).outcome, PlaylistOutcome::Kept);
        QCOMPARE(readFile(target), QByteArray("mine\n"));
        // The user's file has to go first, as the plain run would otherwise keep it again and
        // leave no copy of its own for the mirror to meet.
        QVERIFY(QFile::remove(target));
        QCOMPARE(copyPlaylist(source, targets, plain).outcome, PlaylistOutcome::Written);
        QCOMPARE(copyPlaylist(source, targets, mirror).outcome, PlaylistOutcome::Kept);
        QVERIFY(QFile::remove(target));
        QCOMPARE(copyPlaylist(source, targets, mirror).outcome, PlaylistOutcome::Written);
        // The mirror's mark holds the copy id and the path below the output folder. There is no
        // #EXTM3U line, so it comes first.
        QCOMPARE(readFile(target), QByteArray("#QUENBY_COPY:c0ffee:Music/list.m3u8\na.mp3\n"));

        // Stale copies: the mirror's own goes, with the folder it empties; a copy of it moved
        // elsewhere by the user, another copy's and the user's stay. A dry run removes nothing.
        const QString moved = out + QStringLiteral("/Favorites/list.m3u8");
        const QString other = out + QStringLiteral("/Music/other.m3u8");
        // The moved file holds the same bytes, so its mark still says Music/list.m3u8. That no
        // longer fits its place in Favorites, which is why it stays.
        QVERIFY(writeFile(moved, readFile(target)));
        // Here the path in the mark fits the place, but the id is beef and not c0ffee.
        QVERIFY(writeFile(other, "#QUENBY_COPY:beef:Music/other.m3u8\na.mp3\n"));
        const QStringList inCopy{target, moved, other};
        PlaylistCopying dryRun = mirror;
        dryRun.dryRun = true;
        // The dry run still reports the one copy that would go, while the file stays on disk.
        QCOMPARE(removeStalePlaylists(inCopy, {}, dryRun).size(), 1);
        QVERIFY(QFile::exists(target));
        // The source of target is passed as still present, so nothing is stale. This has to come
        // before the real removal, after which there would be no copy left to spare.
        QVERIFY(removeStalePlaylists(inCopy, {source}, mirror).isEmpty());
        const QList<PlaylistResult> removed = removeStalePlaylists(inCopy, {}, mirror);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0].target, target);
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFile::exists(moved));
        QVERIFY(QFile::exists(other));
    }

    // The mark follows a byte order mark when there is no #EXTM3U line: the copy is still known
    // as Quenby's and replaced when a name changes.
    void copyBehindAByteOrderMarkIsStillOurs()
    {
        const QString root = FDir.filePath(QStringLiteral("bom"));
        QVERIFY(writeFile(root + QStringLiteral("/a.flac"), "fLaC"));
        const GatheredSource source{root + QStringLiteral("/list.m3u"), QString()};
        // The literal is split because a hex escape takes in every hex digit that follows: the "a"
        // of a.flac would become part of the escape for BF.
        QVERIFY(writeFile(source.path, "\xEF\xBB\xBF"
                                       "a.flac\r\n"));
        PlaylistTargets targets;
        targets.addMp3(root + QStringLiteral("/a.flac"), root + QStringLiteral("/out/a.mp3"));
        PlaylistCopying copying;
        copying.output = {false, root + QStringLiteral("/out")};
        QCOMPARE(copyPlaylist(source, targets, copying).outcome, PlaylistOutcome::Written);
        // The new name makes a rewrite necessary. If the mark behind the byte order mark were not
        // recognized, the second copying would keep the old file as the user's own and not report
        // Written.
        targets.addMp3(root + QStringLiteral("/a.flac"), root + QStringLiteral("/out/a (2).mp3"));
        const PlaylistResult again = copyPlaylist(source, targets, copying);
        QCOMPARE(again.outcome, PlaylistOutcome::Written);
        QVERIFY(readFile(again.target).startsWith("\xEF\xBB\xBF#QUENBY_MADE_FROM:"));
        // The CRLF of the source is used both after the mark and after the entry.
        QVERIFY(readFile(again.target).endsWith("\r\na (2).mp3\r\n"));
    }

    // Not text in its encoding: copied byte for byte, with a warning.
    void invalidPlaylistIsCopiedAsItIs()
    {
        const QString root = FDir.filePath(QStringLiteral("invalid"));
        const GatheredSource source{root + QStringLiteral("/list.m3u8"), QString()};
        // The lone E9 is not valid UTF-8, and the name ends in .m3u8, so Windows-1252 is not
        // tried.
        const QByteArray data("\xE9t\xE9.flac\n");
        QVERIFY(writeFile(source.path, data));
        PlaylistCopying copying;
        copying.output = {false, root + QStringLiteral("/out")};
        // Empty targets are enough, as no entry gets looked up in a playlist that cannot be read
        // as text.
        const PlaylistResult result = copyPlaylist(source, PlaylistTargets(), copying);
        QCOMPARE(result.outcome, PlaylistOutcome::Written);
        // Equal bytes also mean that no mark was added to the copy.
        QCOMPARE(readFile(result.target), data);
        QCOMPARE(result.warnings.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlaylists)
#include "TestPlaylists.moc"
