/*
 * Tests the helpers that turn a source path into an output file name, and the one that reads a
 * file's size. Replacing an extension and adding a number are checked as string work, from tables
 * of full paths. Finding a free name depends on what is on the disk, so those tests build real
 * entries in a temporary folder of their own, which is removed when the test returns. Each _data
 * slot fills the rows its namesake is run with.
 */
#include "FileNaming.h"
#include "FileSize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
        QTest::newRow("several dots") << "/a/Live.2014.flac"
                                      << "/a/Live.2014.mp3";
        QTest::newRow("no extension") << "/a/Song"
                                      << "/a/Song.mp3";
        // The search for the extension has to stop at the last slash. Taking the last dot of the
        // whole path would turn "/a.b/Song" into "/a.mp3".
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
        // The number goes in front of the last dot only, so ".2014" stays part of the name.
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

    void uniqueNameSkipsTakenNames()
    {
        QTemporaryDir dir;
        // QVERIFY returns from the lambda alone: a failed open is recorded, but the test body
        // carries on.
        auto touch = [&](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        // A free name comes back unchanged, without a number.
        QCOMPARE(MakeUniqueFileName(song), song);
        touch(QStringLiteral("Song.mp3"));
        touch(QStringLiteral("Song (2).mp3"));
        // Numbers start at 2, as the plain name counts as the first: with it and (2) taken, (3) is
        // next.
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
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        const QByteArray native = QFile::encodeName(song);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Song.mp3")));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            // QFile::exists() follows links and is false for a dangling one, so the entry itself
            // has to be looked at. The test program serves as a link target that is sure to exist.
            const QString target =
                kind == QLatin1String("dangling")         ? dir.filePath(QStringLiteral("gone.mp3"))
                : kind == QLatin1String("link to folder") ? dir.path()
                                                          : QCoreApplication::applicationFilePath();
            QVERIFY(QFile::link(target, song));
        }
        QVERIFY(fileNameTaken(song));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (2).mp3")));
        // The suggested name is still free: choosing it creates nothing.
        QVERIFY(!fileNameTaken(dir.filePath(QStringLiteral("Song (2).mp3"))));
    }

    void fileSizeIsZeroForMissingPathsAndFolders()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.flac")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
        // Closing writes out the buffered bytes, so the size on disk is final.
        file.close();
        QCOMPARE(GetFileSizeByPath(file.fileName()), 1234);
        QCOMPARE(GetFileSizeByPath(dir.filePath(QStringLiteral("missing.flac"))), 0);
        QCOMPARE(GetFileSizeByPath(dir.path()), 0);
    }
};

// This main creates a QCoreApplication, which applicationFilePath() needs, but no GUI.
QTEST_GUILESS_MAIN(TestFileNaming)
#include "TestFileNaming.moc"
