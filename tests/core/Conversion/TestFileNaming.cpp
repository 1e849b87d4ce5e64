#include "FileNaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileNaming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaceExtension_data()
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
        QTest::newRow("dot only in folder") << "/a.b/Song"
                                            << "/a.b/Song.mp3";
        QTest::newRow("relative") << "Song.flac"
                                  << "Song.mp3";
    }
    void replaceExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceExtension(name, QStringLiteral(".mp3")), expected);
    }

    void numberedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension") << "/out/Song.mp3" << 2 << "/out/Song (2).mp3";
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

    void uniqueNameSkipsTakenNamesButNotFolders()
    {
        QTemporaryDir dir;
        auto touch = [&](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        QCOMPARE(MakeUniqueFileName(song), song);
        touch(QStringLiteral("Song.mp3"));
        touch(QStringLiteral("Song (2).mp3"));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (3).mp3")));
        // Numbers are always built from the original name, never from the previous candidate.
        touch(QStringLiteral("Song (3).mp3"));
        QCOMPARE(MakeUniqueFileName(song), dir.filePath(QStringLiteral("Song (4).mp3")));

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Folder.mp3")));
        QCOMPARE(MakeUniqueFileName(dir.filePath(QStringLiteral("Folder.mp3"))),
                 dir.filePath(QStringLiteral("Folder.mp3")));
    }

    void fileSizeIsZeroForMissingPathsAndFolders()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.flac")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
        file.close();
        QCOMPARE(GetFileSizeByPath(file.fileName()), 1234);
        QCOMPARE(GetFileSizeByPath(dir.filePath(QStringLiteral("missing.flac"))), 0);
        QCOMPARE(GetFileSizeByPath(dir.path()), 0);
    }
};

QTEST_GUILESS_MAIN(TestFileNaming)
#include "TestFileNaming.moc"
