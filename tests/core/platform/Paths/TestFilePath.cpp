/*
 * Checks the path helpers by comparing their results with fixed texts, and by taking paths apart
 * and putting them together again. It covers splitting, joining, the part below a folder,
 * comparison keys, home folder expansion and the conversion between native bytes and QString. The
 * round trips matter most: folder plus name must give back the path, and decoding then encoding
 * must give back the same bytes. Rows and checks that differ between Windows and other systems are
 * chosen at compile time by Q_OS_WIN.
 */
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"
#include "platform/Paths/Path.h"

#include <QDir>
#include <QTest>

// The platform's path rules. Each row holds what this platform must give; rows that only hold on
// the other platform are marked so.
class TestFilePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parts_data()
    {
        QTest::addColumn<QString>("path");
        // Expected with its closing separator, so that folder and name can be put together without
        // adding anything.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("absolute") << "/music/a b/Song.flac"
                                  << "/music/a b/"
                                  << "Song.flac";
        QTest::newRow("bare name") << "Song.flac"
                                   << ""
                                   << "Song.flac";
        QTest::newRow("folder only") << "/music/"
                                     << "/music/"
                                     << "";
#ifdef Q_OS_WIN
        QTest::newRow("forward slashes") << "C:/Music/a.flac"
                                         << "C:/Music/"
                                         << "a.flac";
        QTest::newRow("backslashes") << "C:\\Music\\a.flac"
                                     << "C:\\Music\\"
                                     << "a.flac";
        // "C:a.flac" is relative to the current folder of drive C. The folder part stays "C:",
        // because a slash after it would name the drive's root instead.
        QTest::newRow("drive-relative") << "C:a.flac"
                                        << "C:"
                                        << "a.flac";
#else
        // Backslashes and colons are ordinary characters of Linux file names.
        QTest::newRow("backslash and colon") << "/m/a\\b:c.flac"
                                             << "/m/"
                                             << "a\\b:c.flac";
#endif
    }

    void parts()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(ExtractFilePath(path), folder);
        QCOMPARE(ExtractFileName(path), name);
        // No character may be lost or doubled by the split: "/music/" gives "/music/" and "",
        // which join to "/music/" again.
        QCOMPARE(ExtractFilePath(path) + ExtractFileName(path), path);
    }

    void joining()
    {
        // The separator is asked for and not written out, as it differs by platform; it is
        // expected only where the folder does not yet end in one.
        const QString sep(preferredPathDelimiter());
        QCOMPARE(joinPath(QStringLiteral("/out"), QStringLiteral("a.mp3")),
                 QStringLiteral("/out") + sep + QStringLiteral("a.mp3"));
        QCOMPARE(joinPath(QStringLiteral("/out/"), QStringLiteral("a.mp3")), QStringLiteral("/out/a.mp3"));
        // An empty folder has to stay empty: a delimiter added on Linux would turn a relative name
        // put after it into one at the root.
        QCOMPARE(IncludeTrailingPathDelimiter(QString()), QString());
        QCOMPARE(IncludeTrailingPathDelimiter(QStringLiteral("/out/")), QStringLiteral("/out/"));
    }

    // A path's folder, and its part below a folder, as the copy's layout reads them: a folder that
    // only begins with the same letters holds nothing of it.
    void folderAndBelow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("below");
        QTest::newRow("nested") << "/copy/Album/CD1/a.mp3"
                                << "/copy/Album/CD1"
                                << "/copy"
                                << "Album/CD1/a.mp3";
        // The closing slash of the top folder makes no difference to what lies below it.
        QTest::newRow("top given with a slash") << "/copy/a.mp3"
                                                << "/copy"
                                                << "/copy/"
                                                << "a.mp3";
        // As text "/copy2/a.mp3" begins with "/copy", but the next character is "2" and not a
        // separator, so the result is empty.
        QTest::newRow("a longer sibling") << "/copy2/a.mp3"
                                          << "/copy2"
                                          << "/copy"
                                          << "";
        // The root keeps its slash as a folder, and the part below it still begins without one.
        QTest::newRow("at the root") << "/a.mp3"
                                     << "/"
                                     << "/"
                                     << "a.mp3";
    }
    void folderAndBelow()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, top);
        QFETCH(QString, below);
        QCOMPARE(Path(path).folder(), Path(folder));
        QCOMPARE(Path(path).below(Path(top)), below);
        // Joining must undo the split at the root as well: "/" and "a.mp3" give "/a.mp3", with one
        // slash.
        QCOMPARE(Path(path).folder() / Path(path).fileName(), Path(path));
    }

    // One file under several spellings has one key.
    void keys()
    {
        // A relative path is keyed by its absolute form, so the key depends on the current folder
        // at the time of the call. The test makes none of these files; the spellings have to be
        // resolved from their text.
        const QString key = pathKey(QStringLiteral("dup/a.flac"));
        QCOMPARE(key, QDir::current().absoluteFilePath(QStringLiteral("dup/a.flac")));
        for (const char* spelling : {"./dup/a.flac", "dup//a.flac", "dup/x/../a.flac"})
            QCOMPARE(pathKey(QString::fromLatin1(spelling)), key);
#ifdef Q_OS_WIN
        // On Windows the key ignores both letter case and the kind of slash.
        QCOMPARE(PathKey(QStringLiteral("C:/X/a.flac")), PathKey(QStringLiteral("c:\\x\\A.FLAC")));
#else
        // Here names differing only in case are different files, so folding case would merge two
        // of them under one key.
        QVERIFY(pathKey(QStringLiteral("/x/a.flac")) != pathKey(QStringLiteral("/x/A.flac")));
#endif
    }

    void homeFolder()
    {
#ifdef Q_OS_WIN
        QCOMPARE(ExpandHomeFolder(QStringLiteral("~/MP3")), QStringLiteral("~/MP3"));
#else
        QCOMPARE(expandHomeFolder(QStringLiteral("~")), QDir::homePath());
        QCOMPARE(expandHomeFolder(QStringLiteral("~/MP3 files")),
                 QDir::homePath() + QStringLiteral("/MP3 files"));
        // Only a leading "~" alone or before "/" stands for the home folder.
        QCOMPARE(expandHomeFolder(QStringLiteral("~other/x")), QStringLiteral("~other/x"));
        QCOMPARE(expandHomeFolder(QStringLiteral("/a/~/b")), QStringLiteral("/a/~/b"));
#endif
    }

    // Names that are not valid UTF-8 survive the trip into a QString and back, byte for byte, and
    // valid text is left as it is.
    void nativeNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        // Whether hasEscapedBytes must report that some bytes could not be decoded as UTF-8.
        QTest::addColumn<bool>("escaped");
        QTest::newRow("ASCII") << QByteArray("/music/a.flac") << false;
        // The four-byte emoji becomes a surrogate pair in the QString. Such a pair is ordinary
        // text and must not be reported as escaped.
        QTest::newRow("UTF-8 with emoji") << QByteArray("/m/Bj\xc3\xb6rk \xf0\x9f\x8e\xb5.flac") << false;
#ifndef Q_OS_WIN
        QTest::newRow("Latin-1 byte") << QByteArray("/m/Bj\xf6rk/a.flac") << true;
        // Continuation bytes with no lead byte before them.
        QTest::newRow("lone continuation") << QByteArray("/m/\x80\xbf") << true;
        // The first two bytes of a three-byte sequence, whose third is absent at the end of the
        // name.
        QTest::newRow("truncated sequence") << QByteArray("/m/\xe2\x82") << true;
        // These two bytes carry the value 0x2F, a slash in a longer form than UTF-8 allows. Read
        // as a slash, they would add a separator and come back as one byte.
        QTest::newRow("overlong slash") << QByteArray("/m/\xc0\xaf") << true;
        // The bits give U+DC80, a lone surrogate, which UTF-8 does not allow; the three bytes must
        // come back unchanged all the same.
        QTest::newRow("encoded surrogate") << QByteArray("/m/\xed\xb2\x80") << true;
#endif
    }
    void nativeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, escaped);
        const QString path = decodeFileName(name);
        QCOMPARE(encodeFileName(path), name);
        QCOMPARE(hasEscapedBytes(path), escaped);
        // The same text also has to survive the filesystem path type and, in the next check,
        // Path's own native form.
        QCOMPARE(fromFilesystemPath(toFilesystemPath(path)), path);
        QCOMPARE(Path::fromNative(Path(path).native()), Path(path));
        if (!escaped)
            QCOMPARE(path, QString::fromUtf8(name));
    }
};

QTEST_GUILESS_MAIN(TestFilePath)
#include "TestFilePath.moc"
