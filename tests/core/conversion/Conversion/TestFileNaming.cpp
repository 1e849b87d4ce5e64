/*
 * Checks how output file names are built: swapping an extension, adding a number, fitting a name
 * to a disk's rules and finding a name that nothing occupies yet, plus reading a file's size. The
 * pure string rules are driven by tables of inputs and expected results, while the tests about
 * taken names and sizes create real entries in a temporary folder. No state is shared between the
 * tests, so they can run in any order or alone.
 */
#include "conversion/Conversion/FileNaming.h"
#include "conversion/Conversion/FileSize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot of the same name, which then runs once per row. Renaming one of a pair
// without the other leaves QFETCH with no data.
class TestFileNaming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacingExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/music/Song.flac"
                               << "/music/Song.mp3";
        QTest::newRow("upper case") << "/music/Song.FLAC"
                                    << "/music/Song.mp3";
        // Only the part after the last dot is replaced, so 2014 stays in the name.
        QTest::newRow("several dots") << "/a/Live.2014.flac"
                                      << "/a/Live.2014.mp3";
        QTest::newRow("no extension") << "/a/Song"
                                      << "/a/Song.mp3";
        // The only dot belongs to the folder, so a search for the last dot must not look past the
        // last slash; otherwise the result would be /a.mp3.
        QTest::newRow("dot only in folder") << "/a.b/Song"
                                            << "/a.b/Song.mp3";
        QTest::newRow("relative") << "Song.flac"
                                  << "Song.mp3";
    }
    void replacingExtensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(replaceExtension(name, QStringLiteral(".mp3")), expected);
    }

    void numberedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension") << "/out/Song.mp3" << 2 << "/out/Song (2).mp3";
        // The number goes before the last dot only: Live.2014.mp3 with 2 keeps 2014 in the stem
        // and gives Live.2014 (2).mp3.
        QTest::newRow("several dots") << "/a/Live.2014.mp3" << 2 << "/a/Live.2014 (2).mp3";
        QTest::newRow("no extension") << "/a.b/Song" << 12 << "/a.b/Song (12)";
    }
    void numberedName()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, expected);
        QCOMPARE(MakeNumberedFileName(name, number), expected);
    }

    // A name fitted to a disk with FAT's rules, or to one that takes every character; cut to the
    // longest name in bytes without splitting a character, keeping the extension of a file.
    void fittingNamesToTheDisk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fat");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // Longer than the 255 bytes the expected names are cut to, so every row built on it has to
        // be shortened.
        const QString x(300, u'x');
        const QString e = QStringLiteral("\u00e9");         // two bytes of UTF-8
        const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units, four bytes
        // Values must be streamed in the order the columns were added, with the replacement before
        // the expected name. The lambda takes them the other way round so that the replacement can
        // be left out and default to an underscore.
        const auto row = [](const char* name, const QString& given, bool fat, bool file,
                            const QString& expected, const QString& replacement = QStringLiteral("_")) {
            QTest::newRow(name) << given << fat << file << replacement << expected;
        };
        row("each refused character", QStringLiteral("a?b:c\"d*e<f>g|h\\i.mp3"), true, true,
            QStringLiteral("a_b_c_d_e_f_g_h_i.mp3"));
        row("other characters stay", QStringLiteral("Bj\u00f6rk \u2013 J\u00f3ga (Live) [2001] #1 & 50%.mp3"),
            true, true, QStringLiteral("Bj\u00f6rk \u2013 J\u00f3ga (Live) [2001] #1 & 50%.mp3"));
        row("a disk that takes them", QStringLiteral("Why? Live: CON."), false, false,
            QStringLiteral("Why? Live: CON."));
        row("another replacement", QStringLiteral("Who?.mp3"), true, true, QStringLiteral("Who-.mp3"),
            QStringLiteral("-"));
        row("control character", QStringLiteral("a\tb.mp3"), true, true, QStringLiteral("a_b.mp3"));
        // Each trailing dot is replaced singly, so three dots become three underscores, while the
        // dot inside the name stays.
        row("trailing dots", QStringLiteral("Vol. 2..."), true, false, QStringLiteral("Vol. 2___"));
        row("trailing space", QStringLiteral("Live "), true, false, QStringLiteral("Live_"));
        row("reserved file", QStringLiteral("CON.mp3"), true, true, QStringLiteral("CON_.mp3"));
        row("reserved in lower case", QStringLiteral("com1.mp3"), true, true, QStringLiteral("com1_.mp3"));
        // The part before the first dot decides whether a name is reserved, and the replacement is
        // added right there: nul.tar.mp3 becomes nul_.tar.mp3, not nul.tar_.mp3.
        row("reserved with two extensions", QStringLiteral("nul.tar.mp3"), true, true,
            QStringLiteral("nul_.tar.mp3"));
        row("reserved folder", QStringLiteral("Lpt9"), true, false, QStringLiteral("Lpt9_"));
        // A reserved word has to match the whole stem, not just its beginning.
        row("longer than reserved", QStringLiteral("CONSOLE.mp3"), true, true, QStringLiteral("CONSOLE.mp3"));
        row("no such port", QStringLiteral("COM0.mp3"), true, true, QStringLiteral("COM0.mp3"));
        // 251 letters plus the 4 bytes of .mp3 make exactly 255.
        row("long file keeps its extension", x + QStringLiteral(".mp3"), false, true,
            x.left(251) + QStringLiteral(".mp3"));
        // A folder has no extension to protect, so .part is cut off with the rest and 255 letters
        // remain.
        row("long folder", x + QStringLiteral(".part"), false, false, x.left(255));
        // The extension leaves 251 bytes, an odd number, for two-byte characters: 125 of them take
        // 250, and the last byte stays unused rather than holding half a character.
        row("cut between two-byte characters", e.repeated(130) + QStringLiteral(".mp3"), false, true,
            e.repeated(125) + QStringLiteral(".mp3"));
        // 62 characters of four bytes take 248, and with .mp3 that makes 252; a 63rd would give
        // 256.
        row("cut between surrogate pairs", smile.repeated(70) + QStringLiteral(".mp3"), true, true,
            smile.repeated(62) + QStringLiteral(".mp3"));
        // Cutting to 255 bytes drops the y and leaves the space at the end, so trailing characters
        // must be checked after the cut, not only before it.
        row("cut leaving a trailing space", x.left(254) + QStringLiteral(" y"), true, false,
            x.left(254) + QStringLiteral("_"));
    }
    void fittingNamesToTheDisk()
    {
        QFETCH(QString, name);
        QFETCH(bool, fat);
        QFETCH(bool, file);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        DiskNaming disk;
        disk.replacement = replacement;
        // Without FAT rules the refused characters and windowsNames keep their defaults, with
        // which a name such as "Why? Live: CON." is expected back unchanged.
        if (fat) {
            disk.refused = fatRefusedCharacters();
            disk.windowsNames = true;
        }
        QCOMPARE(fitNameToDisk(name, disk, file), expected);
    }

    // A fitted name numbered for a second file stays within the length.
    void fittedNumberedNames()
    {
        const DiskNaming disk{fatRefusedCharacters(), true, QStringLiteral("_")};
        const QString x(251, u'x');
        // The name already fills 255 bytes, so the 4 bytes of " (2)" are taken from the stem: 247
        // + 4 + 4 is 255 again. The folder part does not count towards the limit.
        QCOMPARE(makeFittedNumberedFileName(QStringLiteral("/out/") + x + QStringLiteral(".mp3"), 2, disk),
                 QStringLiteral("/out/") + x.left(247) + QStringLiteral(" (2).mp3"));
        QCOMPARE(makeFittedNumberedFileName(QStringLiteral("/out/a_.mp3"), 12, disk),
                 QStringLiteral("/out/a_ (12).mp3"));
    }

    void uniqueNameSkipsTakenNames()
    {
        QTemporaryDir dir;
        // The file closes when the lambda returns and stays behind empty, which is enough to
        // occupy the name.
        auto touch = [&](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        // A free name comes back unchanged; numbering starts at 2, and only once the plain name is
        // taken.
        QCOMPARE(MakeUniqueFileName(song), song);
        touch(QStringLiteral("Song.mp3"));
        touch(QStringLiteral("Song (2).mp3"));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (3).mp3")));
        // Numbers are always built from the original name, never from the previous candidate.
        touch(QStringLiteral("Song (3).mp3"));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (4).mp3")));
    }

    // Whatever stands at the name takes it: writing through a link or into a FIFO would put the
    // MP3 somewhere else, and a folder cannot become a file.
    void everyKindOfEntryTakesAName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("dangling symbolic link") << "dangling";
        QTest::newRow("link to a folder") << "link to folder";
        QTest::newRow("link to a file") << "link to file";
    }
    void everyKindOfEntryTakesAName()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Each row runs this function anew with its own temporary folder, so the entry made for
        // one kind cannot occupy the name for the next.
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        const QByteArray native = QFile::encodeName(song);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Song.mp3")));
        } else if (kind == QLatin1String("fifo")) {
            // Creating the FIFO does not open it. Opening one for writing would normally block
            // until a reader appears.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            // The dangling target is never created, so a check that follows links would report the
            // name as free although the link itself exists.
            const QString target =
                kind == QLatin1String("dangling")         ? dir.filePath(QStringLiteral("gone.mp3"))
                : kind == QLatin1String("link to folder") ? dir.path()
                                                          : QCoreApplication::applicationFilePath();
            QVERIFY(QFile::link(target, song));
        }
        QVERIFY(fileNameTaken(song));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (2).mp3")));
        // Looking up a unique name must not create it: the numbered name is still free afterwards.
        QVERIFY(!fileNameTaken(dir.filePath(QStringLiteral("Song (2).mp3"))));
    }

    void fileSizeIsZeroForMissingPathsAndFolders()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.flac")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
        // QFile buffers writes, so the file has to be closed before its size on disk is certain to
        // be 1234.
        file.close();
        QCOMPARE(GetFileSizeByPath(file.fileName()), 1234);
        QCOMPARE(GetFileSizeByPath(dir.filePath(QStringLiteral("missing.flac"))), 0);
        QCOMPARE(GetFileSizeByPath(dir.path()), 0);
    }
};

// Provides a main with a QCoreApplication, which applicationFilePath needs for the link to a file,
// and requires no display. The moc output is included below because the Q_OBJECT class is declared
// in a source file rather than a header.
QTEST_GUILESS_MAIN(TestFileNaming)
#include "TestFileNaming.moc"
