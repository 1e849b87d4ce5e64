/*
 * Checks FolderPartLength against a table of paths: keeping that many leading characters must give
 * the expected folder, separator included.
 */
#include "ItemPath.h"

#include <QTest>

// The Windows rule: the folder part ends at the last backslash, slash or drive colon.
class TestItemPathWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderPart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("backslashes") << QStringLiteral(R"(C:\Music\a.flac)")
                                     << QStringLiteral(R"(C:\Music\)");
        QTest::newRow("slashes") << QStringLiteral("C:/Music/a.flac") << QStringLiteral("C:/Music/");
        QTest::newRow("mixed, slash last")
            << QStringLiteral(R"(C:\Music/Album/a.flac)") << QStringLiteral(R"(C:\Music/Album/)");
        QTest::newRow("mixed, backslash last")
            << QStringLiteral(R"(C:/Music\a.flac)") << QStringLiteral(R"(C:/Music\)");
        // The colon belongs to the folder part, so the length is 2.
        QTest::newRow("drive-relative") << QStringLiteral("C:a.flac") << QStringLiteral("C:");
        QTest::newRow("network share")
            << QStringLiteral(R"(\\server\share/a.flac)") << QStringLiteral(R"(\\server\share/)");
        // With no separator the length is 0 and the folder is empty.
        QTest::newRow("name alone") << QStringLiteral("a.flac") << QString();
    }

    void folderPart()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        // For "C:/Music/a.flac" the length must be 9, which keeps "C:/Music/" and drops the name.
        QCOMPARE(path.left(FolderPartLength(path)), folder);
    }
};

QTEST_GUILESS_MAIN(TestItemPathWindows)
#include "TestItemPathWindows.moc"
