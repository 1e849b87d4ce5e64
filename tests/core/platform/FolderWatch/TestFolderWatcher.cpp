/*
 * Runs a FolderWatcher against real folders in a temporary tree and waits for its changed signal.
 * Each data row gives the folders to make beforehand and a function that alters the tree; the test
 * makes the folders, starts watching, attaches a signal spy, and applies the change. It then
 * writes one more file in the deepest folder, to see that watching goes on after the first signal.
 * A second test builds a tree of 10,101 folders and compares the watched count before changing one
 * file.
 */
#include "FileContents.h"
#include "TestFolder.h"
#include "platform/FolderWatch/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Changes below watched folders, with the system's own watching, on a real file system.
class TestFolderWatcher : public QObject
{
    Q_OBJECT

private:
    TestFolder FDir;

private Q_SLOTS:
    // Each kind of change tells, also below folders that were made, or moved in, after watching
    // began; a folder moved within the tree keeps being watched under its new name.
    void eachChangeTells_data()
    {
        // Relative to the row's root and free to name several levels; empty means that the root
        // alone exists when watching begins.
        QTest::addColumn<QString>("before"); // folders made before watching
        // Returns whether the file operations themselves worked, so a failed write is not mistaken
        // for a missing signal. The rows wrap their lambdas in std::function because Qt Test
        // requires the exact type of the column.
        QTest::addColumn<std::function<bool(const QString&)>>("change");
        const auto dir = [](const QString& path) { return QDir().mkpath(path); };
        QTest::newRow("file written") << QString() << std::function([](const QString& root) {
            return writeFile(root + QStringLiteral("/a.flac"), "x");
        });
        QTest::newRow("file removed") << QStringLiteral("x") << std::function([](const QString& root) {
            return writeFile(root + QStringLiteral("/x/a.flac"), "x") &&
                   QFile::remove(root + QStringLiteral("/x/a.flac"));
        });
        QTest::newRow("file renamed deep")
            << QStringLiteral("a/b/c") << std::function([](const QString& root) {
                   return writeFile(root + QStringLiteral("/a/b/c/1.flac"), "x") &&
                          QFile::rename(root + QStringLiteral("/a/b/c/1.flac"),
                                        root + QStringLiteral("/a/b/c/2.flac"));
               });
        // Both levels and the file are made without a return to the event loop in between.
        QTest::newRow("in a folder made later") << QString() << std::function([dir](const QString& root) {
            return dir(root + QStringLiteral("/new/disc")) &&
                   writeFile(root + QStringLiteral("/new/disc/a.flac"), "x");
        });
        QTest::newRow("in a folder moved within")
            << QStringLiteral("old/sub") << std::function([dir](const QString& root) {
                   return QDir().rename(root + QStringLiteral("/old"), root + QStringLiteral("/renamed")) &&
                          dir(root + QStringLiteral("/renamed/sub/later")) &&
                          writeFile(root + QStringLiteral("/renamed/sub/later/a.flac"), "x");
               });
    }
    void eachChangeTells()
    {
        QFETCH(QString, before);
        QFETCH(std::function<bool(const QString&)>, change);
        // The tag gives each row its own root, such as "in-a-folder-made-later", so rows sharing
        // FDir do not meet each other's files.
        const QString root = FDir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(before.isEmpty() ? root : root + u'/' + before));
        FolderWatcher watcher;
        QString reason;
        QVERIFY2(watcher.watch({root}, reason), qPrintable(reason));
        // Attached after watch() and before the change, so the spy counts nothing emitted while
        // watching was being set up.
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        QVERIFY(change(root));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
        // The last step of each change is one of its own, after any folder it made: it tells too.
        changed.clear();
        const QString last = QStringLiteral("/last.flac");
        QString deepest = root;
        // Picks the folder the row's change left behind: "/new/disc" or "/renamed/sub/later" for
        // the last two rows, the root itself for the others.
        for (const QString& folder : {QStringLiteral("/new/disc"), QStringLiteral("/renamed/sub/later")})
            if (QDir(root + folder).exists())
                deepest = root + folder;
        QVERIFY(writeFile(deepest + last, "x"));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    }

    // A library of 10,000 folders is watched whole.
    void watchesTenThousandFolders()
    {
        // Where this file cannot be opened, the test goes on without the check. The bound of
        // 20,000 leaves room beyond the 10,101 folders needed here.
        QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
        if (limit.open(QIODevice::ReadOnly) && limit.readAll().trimmed().toLongLong() < 20000)
            QSKIP("this system lets one user watch fewer than 20,000 folders");
        const QString root = FDir.filePath(QStringLiteral("large"));
        for (int artist = 0; artist < 100; ++artist)
            for (int album = 0; album < 100; ++album)
                QVERIFY(QDir().mkpath(root + QStringLiteral("/%1/%2").arg(artist).arg(album)));
        FolderWatcher watcher;
        QString reason;
        QVERIFY2(watcher.watch({root}, reason), qPrintable(reason));
        // The root, 100 artist folders and 10,000 album folders: 10,101. The artist folders count
        // too, since mkpath made them as parents.
        QCOMPARE(watcher.watchedFolders(), 1 + 100 + 100 * 100);
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        QVERIFY(writeFile(root + QStringLiteral("/99/99/a.flac"), "x"));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "TestFolderWatcher.moc"
