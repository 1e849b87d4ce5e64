/*
 * Checks how paths given by a user become source files: matching names against masks, admitting
 * file names, listing a folder, remembering listed paths and gathering sources together with their
 * place in the copy. The table-driven tests get their rows from a function of the same name ending
 * in _data, the rest build their own cases. Each test that touches the disk works in a temporary
 * folder of its own, and the class has no fields, so the tests can run alone or in another order.
 */
#include "conversion/FileAdmission/FileAdmission.h"
#include "conversion/FileAdmission/ListedPaths.h"
#include "conversion/FileAdmission/SourceGathering.h"
#include "platform/Vellmore.Common/Vellmore.Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Qt Test runs the private slots as tests, and calls a slot ending in _data only to fill the table
// of its namesake, which then runs once for each row. The fixture builder stands in a plain
// private section because as a slot it could be taken for a test.
class TestAdmission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesMaskList_data();
    void matchesMaskList();
    void admissibleFileName_data();
    void admissibleFileName();
    void listsFolderFiles();
    void listFolderFilesOfNoFolder();
    void listFolderFilesInFileManagerOrder();
    void listFolderFilesUnreadable();
    void tellsFolders();
    void listedPathsFollowFileNameRules();
    void gathersEachFileOnce();
    void laysOutAsTheFolderIsSpelled_data();
    void laysOutAsTheFolderIsSpelled();

private:
    // a.flac, b.txt, hidden .c.flac, sub-folder d with e.flac, a folder named x.flac, a link to
    // a file, a link to a folder and a dangling link.
    void makeFolderFixture(const QString& root);
};

// The masks column is a list separated by semicolons, and a name matches when one mask covers all
// of it, from the first character to the last.
void TestAdmission::matchesMaskList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("matches");

    QTest::newRow("suffix in capitals") << "Song.FLAC"
                                        << "*.flac" << true;
    QTest::newRow("mixed-case mask") << "song.flac"
                                     << "*.FlAc" << true;
    QTest::newRow("star matches empty run") << ".flac"
                                            << "*.flac" << true;
    QTest::newRow("whole string must match") << "a.flac.bak"
                                             << "*.flac" << false;
    // The blank is part of the name and is not trimmed, so the name ends in "flac " and the mask
    // does not reach its end.
    QTest::newRow("trailing blank") << "x.flac "
                                    << "*.flac" << false;
    // If the star took only "a", the mask's ".flac" would fit the first ".flac" and leave
    // ".x.flac" over. The matcher has to go back and let the star take "a.flac.x" before the end
    // fits.
    QTest::newRow("star must retry later") << "a.flac.x.flac"
                                           << "*.flac" << true;
    QTest::newRow("several stars") << "aXbXc"
                                   << "a*b*c" << true;
    // Both stars find their "X" and "b" fits, but the last "c" meets "d", and no other split of
    // the name helps.
    QTest::newRow("several stars, no end") << "aXbXd"
                                           << "a*b*c" << false;
    QTest::newRow("question mark is one char") << "a.flac"
                                               << "?.flac" << true;
    QTest::newRow("question mark not two") << "ab.flac"
                                           << "?.flac" << false;
    QTest::newRow("question mark not none") << ".flac"
                                            << "?.flac" << false;
    // Only the star and the question mark are wildcards here. A glob matcher that reads brackets
    // as a set would fail this row and wrongly accept "a.flac" in the next one.
    QTest::newRow("brackets are literal") << "[a].flac"
                                          << "[a].flac" << true;
    QTest::newRow("brackets are no set") << "a.flac"
                                         << "[a].flac" << false;
    // The name starts with a capital E acute and the mask with a small one. Folding with full
    // Unicode rules would make them equal, so this row fails if the comparison is changed to that.
    QTest::newRow("only a-z fold") << QString::fromUtf8("\xc3\x89t\xc3\xa9.flac")
                                   << QString::fromUtf8("\xc3\xa9t\xc3\xa9.flac") << false;
    QTest::newRow("other letters match themselves")
        << QString::fromUtf8("\xc3\xa9.flac") << QString::fromUtf8("\xc3\xa9.FLAC") << true;
    QTest::newRow("second mask") << "x.mp3"
                                 << "*.flac;*.mp3" << true;
    QTest::newRow("final separator") << "x.mp3"
                                     << "*.flac;*.mp3;" << true;
    QTest::newRow("no mask fits") << "x.wav"
                                  << "*.flac;*.mp3" << false;
    // The empty mask neither ends the list nor matches "x.wav" itself: the mask after it still has
    // to be tried.
    QTest::newRow("empty mask between") << "x.wav"
                                        << "*.flac;;*.wav" << true;
    // An empty list acts as one empty mask: it fits the empty name and, as the next row shows, no
    // longer one. It does not mean "everything".
    QTest::newRow("empty list, empty name") << ""
                                            << "" << true;
    QTest::newRow("empty list") << "a"
                                << "" << false;
    QTest::newRow("star alone") << "anything at all"
                                << "*" << true;
}

void TestAdmission::matchesMaskList()
{
    QFETCH(QString, name);
    QFETCH(QString, masks);
    QFETCH(bool, matches);
    QCOMPARE(MatchesMaskList(name, masks), matches);
}

// No files are made for these rows, so a name is admitted by its spelling alone, whether it comes
// with a folder or without.
void TestAdmission::admissibleFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("full path") << "/home/u/Music/Song.FLAC" << true;
    QTest::newRow("relative") << "song.flac" << true;
    QTest::newRow("mp3") << "/m/x.mp3" << false;
    QTest::newRow("backup") << "/m/a.flac.bak" << false;
    QTest::newRow("trailing blank") << "/m/x.flac " << false;
    // With the slash at the end, nothing is left after the last delimiter to serve as a file name,
    // although the text before it ends in ".flac".
    QTest::newRow("folder with slash") << "/m/x.flac/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAdmission::admissibleFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, admitted);
    QCOMPARE(isAdmissibleFileName(name), admitted);
}

// A QVERIFY that fails here returns from this helper only, not from the test that called it.
// Callers must therefore ask QTest::currentTestFailed() before they use the folder.
void TestAdmission::makeFolderFixture(const QString& root)
{
    QDir dir(root);
    for (const char* name : {"a.flac", "b.txt", ".c.flac"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        // Opening for writing is enough to create the file. It stays empty and is closed when the
        // QFile goes out of scope.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(dir.mkdir(QStringLiteral("d")));
    QFile inner(dir.filePath(QStringLiteral("d/e.flac")));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    // A folder with an admissible name, which shows up code that goes by the suffix and not by
    // what the entry is.
    QVERIFY(dir.mkdir(QStringLiteral("x.flac")));
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("a.flac")), dir.filePath(QStringLiteral("file-link.flac"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("d")), dir.filePath(QStringLiteral("folder-link.flac"))));
    // Nothing named "gone" is ever made. A symbolic link can be created without its target, so
    // this one dangles from the start.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling.flac"))));
}

void TestAdmission::listsFolderFiles()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    makeFolderFixture(temp.path());
    // Stops at a half-built fixture, whose missing entries would otherwise show up as misleading
    // failures below.
    if (QTest::currentTestFailed())
        return;

    // The text file belongs here, since listing does not filter by suffix. The hidden file, both
    // folders, the link to a folder, the dangling link and the file inside "d" are left out, while
    // a link to a file counts as a file.
    const QSet<QString> names{QStringLiteral("a.flac"), QStringLiteral("b.txt"),
                              QStringLiteral("file-link.flac")};
    // The prefix gets a delimiter only when it has none.
    for (const QString& folder : {temp.path(), temp.path() + u'/'}) {
        const QStringList files = listFolderFiles(folder);
        const QString prefix = temp.path() + u'/';
        QSet<QString> expected;
        for (const QString& name : names)
            expected.insert(prefix + name);
        QCOMPARE(QSet<QString>(files.begin(), files.end()), expected);
        // The sets above ignore order and hide repeats, so a file listed twice would only be
        // noticed by this count.
        QCOMPARE(files.size(), expected.size());
    }
}

void TestAdmission::listFolderFilesInFileManagerOrder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Runs of digits compare by value, so "01" comes before "2" and "2" before "10", and "track 9"
    // before "Track 10". Case does not separate names: "a" comes before "B", where plain character
    // codes would put "B" first.
    const QStringList sorted = {QStringLiteral("01 b.flac"),    QStringLiteral("2 a.flac"),
                                QStringLiteral("10.flac"),      QStringLiteral("a.flac"),
                                QStringLiteral("B.flac"),       QStringLiteral("track 9.flac"),
                                QStringLiteral("Track 10.flac")};
    for (const QString& name : sorted) {
        QFile file(temp.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList expected;
    for (const QString& name : sorted)
        expected.append(temp.filePath(name));
    // Compared as lists, so the order counts here as well as the names.
    QCOMPARE(listFolderFiles(temp.path()), expected);
}

void TestAdmission::listFolderFilesOfNoFolder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(listFolderFiles(temp.filePath(QStringLiteral("missing"))).isEmpty());
    QFile file(temp.filePath(QStringLiteral("plain.flac")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The path exists but is a file, and it gives the same empty list as a path that does not
    // exist.
    QVERIFY(listFolderFiles(file.fileName()).isEmpty());
}

void TestAdmission::listFolderFilesUnreadable()
{
    // Permission bits do not stop root from reading, so the folder would be listed and the test
    // would fail for no fault in the code.
    if (geteuid() == 0)
        QSKIP("root reads every folder, so an unreadable one cannot be made");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QFile file(temp.filePath(QStringLiteral("a.flac")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Leaves the owner write permission only. Without read permission the folder's entries cannot
    // be listed, although "a.flac" is there.
    QVERIFY(QFile::setPermissions(temp.path(), QFileDevice::WriteOwner));
    const QStringList files = listFolderFiles(temp.path());
    // Restored before the check, because a failing QVERIFY returns at once, and QTemporaryDir must
    // be able to read and enter the folder to remove it.
    QFile::setPermissions(temp.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(files.isEmpty());
}

void TestAdmission::tellsFolders()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    makeFolderFixture(temp.path());
    if (QTest::currentTestFailed())
        return;

    const auto inTemp = [&](const char* name) { return temp.filePath(QString::fromLatin1(name)); };
    QVERIFY(pathNamesFolder(temp.path()));
    QVERIFY(pathNamesFolder(temp.path() + u'/'));
    QVERIFY(pathNamesFolder(inTemp("x.flac")));
    // Links are followed: this one and "file-link.flac" are judged by what they point to, and the
    // dangling one, pointing to nothing, is no folder.
    QVERIFY(pathNamesFolder(inTemp("folder-link.flac")));
    QVERIFY(!pathNamesFolder(inTemp("a.flac")));
    QVERIFY(!pathNamesFolder(inTemp("file-link.flac")));
    QVERIFY(!pathNamesFolder(inTemp("dangling.flac")));
    QVERIFY(!pathNamesFolder(inTemp("missing")));
    // An empty path is not the current folder.
    QVERIFY(!pathNamesFolder(QString()));
}

void TestAdmission::listedPathsFollowFileNameRules()
{
    ListedPaths paths;
    paths.insert(QStringLiteral("/m/a.flac"));
    paths.insert(QStringLiteral("/m/a.flac"));
    QCOMPARE(paths.size(), 1);

    // Linux file names differ by case; Windows ones do not.
#ifdef Q_OS_WIN
    const bool caseFolds = true;
#else
    const bool caseFolds = false;
#endif
    QCOMPARE(paths.contains(QStringLiteral("/m/A.flac")), caseFolds);
    QCOMPARE(paths.contains(QStringLiteral("/M/a.FLAC")), caseFolds);
    // One file under another spelling is the same path.
    QVERIFY(paths.contains(QStringLiteral("/m/./a.flac")));
    // The doubled slash collapses and "x/.." cancels out, which leaves "/m/a.flac". The test makes
    // none of these on disk, so the path is tidied as text.
    QVERIFY(paths.contains(QStringLiteral("/m//x/../a.flac")));

    paths.insert(QStringLiteral("/m/A.flac"));
    // Where case folds, this insert meets the entry already there and the count stays 1. Elsewhere
    // it is a second path.
    QCOMPARE(paths.size(), caseFolds ? 1 : 2);
    paths.remove(QStringLiteral("/m/a.flac"));
    QVERIFY(!paths.contains(QStringLiteral("/m/a.flac")));
    // Where case folds, both spellings shared one entry, so removing "a.flac" took "A.flac" with
    // it. Elsewhere the other entry must survive.
    QCOMPARE(paths.contains(QStringLiteral("/m/A.flac")), !caseFolds);
    paths.clear();
    QCOMPARE(paths.size(), 0);
}

// A file reached again through a link is gathered once; a hard link is a file of its own.
void TestAdmission::gathersEachFileOnce()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QFile file(temp.filePath(QStringLiteral("a.flac")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("fLaC") == 4);
    // Closing writes out what QFile still buffers, so the file has its four bytes before it is
    // gathered.
    file.close();
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("a.flac")), temp.filePath(QStringLiteral("link.flac"))));
    // QFile::link makes a symbolic link on Unix, so the hard link needs the system call, which
    // takes the name as encoded bytes.
    QCOMPARE(::link(QFile::encodeName(temp.filePath(QStringLiteral("a.flac"))).constData(),
                    QFile::encodeName(temp.filePath(QStringLiteral("hard.flac"))).constData()),
             0);
    QStringList gathered;
    // The link is reached twice, once inside the folder and once as an argument of its own. Both
    // lead to "a.flac", which is already gathered under its own name.
    for (const GatheredSource& source :
         gatherSources({temp.path(), temp.filePath(QStringLiteral("link.flac"))}, false).sources)
        gathered.append(QFileInfo(source.path).fileName());
    QCOMPARE(gathered, (QStringList{QStringLiteral("a.flac"), QStringLiteral("hard.flac")}));
}

// Each layout entry is the relative folder, a bar and the file name: "Music/Artist|01.flac" goes
// to "Music/Artist/01.flac", and "|top.flac" to the top of the copy.
void TestAdmission::laysOutAsTheFolderIsSpelled_data()
{
    QTest::addColumn<QStringList>("arguments"); // folders below the fixture's root
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("layout"); // each file's relative folder and name, in order

    // The order is part of what is expected: a folder's own files come before those of its
    // sub-folders.
    const QStringList named{QStringLiteral("Music|top.flac"), QStringLiteral("Music/Artist|01.flac"),
                            QStringLiteral("Music/Artist/Album|02.flac")};
    const QStringList contents{QStringLiteral("|top.flac"), QStringLiteral("Artist|01.flac"),
                               QStringLiteral("Artist/Album|02.flac")};
    const QStringList books{QStringLiteral("Books|b.flac")};
    QTest::newRow("by name") << QStringList{QStringLiteral("Music")} << true << named;
    QTest::newRow("trailing slash") << QStringList{QStringLiteral("Music/")} << true << contents;
    QTest::newRow("slash and dot") << QStringList{QStringLiteral("Music/.")} << true << contents;
    QTest::newRow("two slashes") << QStringList{QStringLiteral("Music//")} << true << contents;
    // The path ends in dots without a slash behind them and resolves to "Music/Artist", so its
    // files go below "Artist". "Music/." above differs: there the slash and single dot ask for the
    // contents alone.
    QTest::newRow("a dot alone names its folder")
        << QStringList{QStringLiteral("Music/Artist/Album/..")} << true
        << QStringList{QStringLiteral("Artist|01.flac"), QStringLiteral("Artist/Album|02.flac")};
    QTest::newRow("two by name") << QStringList{QStringLiteral("Music"), QStringLiteral("Books")} << true
                                 << named + QStringList{QStringLiteral("Books|b.flac")};
    QTest::newRow("one for its contents, one by name")
        << QStringList{QStringLiteral("Music/"), QStringLiteral("Books")} << true << contents + books;
    // Both folders pour into the top of the copy, so "b.flac" lands beside "top.flac" with no
    // folder to tell them apart.
    QTest::newRow("two for their contents") << QStringList{QStringLiteral("Music/"), QStringLiteral("Books/")}
                                            << true << contents + QStringList{QStringLiteral("|b.flac")};
    // Sub-folders are not entered, and no folder is laid out either: "Books" is given by name, yet
    // its file has an empty relative folder.
    QTest::newRow("not recursive") << QStringList{QStringLiteral("Music/"), QStringLiteral("Books")} << false
                                   << QStringList{QStringLiteral("|top.flac"), QStringLiteral("|b.flac")};
}

// Where each file goes in the copy of "-r -o" and "--mirror": below the folder's own name, or,
// for a folder spelled with a trailing delimiter, at the top.
void TestAdmission::laysOutAsTheFolderIsSpelled()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, recursive);
    QFETCH(QStringList, layout);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QDir root(temp.path());
    QVERIFY(root.mkpath(QStringLiteral("Music/Artist/Album")) && root.mkpath(QStringLiteral("Books")));
    for (const char* name :
         {"Music/top.flac", "Music/Artist/01.flac", "Music/Artist/Album/02.flac", "Books/b.flac"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList paths;
    // Joined as plain text so that a trailing slash or dot arrives exactly as spelled, since that
    // spelling decides the layout.
    for (const QString& argument : arguments)
        paths.append(root.path() + u'/' + argument);
    QStringList found;
    for (const GatheredSource& source : gatherSources(paths, recursive).sources) {
        found.append(source.relativeFolder + u'|' + QFileInfo(source.path).fileName());
        // Each file names the folder it was found through, as given.
        QVERIFY2(source.path.startsWith(source.folder) && paths.contains(source.folder),
                 qPrintable(source.path));
    }
    QCOMPARE(found, layout);
}

// The guiless main starts a QCoreApplication, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAdmission)
#include "TestAdmission.moc"
