/*
 * Checks the answers of a Selection against tables and fixed cases. Conditions go in first through
 * include and exclude, whose returned text is empty when the condition was accepted. Then takes is
 * asked with a path and a callable that hands over the tags, so a test can count the reads or
 * forbid them. No Selection outlives the test run that built it, so table rows can't affect one
 * another.
 */
#include "conversion/FileAdmission/Selection.h"

#include <QTest>

// Which files --include and --exclude take: folder patterns over the path below the folder given,
// tag conditions over the Vorbis comments, and how the two lists combine.
class TestSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takes_data()
    {
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<bool>("taken");

        using Texts = std::initializer_list<const char*>;
        const Texts none;
        const QString deep = QStringLiteral("Rock/Artist/Album/01.flac");
        const auto list = [](Texts texts) {
            QStringList strings;
            for (const char* text : texts)
                strings.append(QString::fromUtf8(text));
            return strings;
        };
        // Values must be streamed in the order of the addColumn calls. Three columns share the
        // type QStringList, so Qt Test's type check would not notice if they were swapped.
        const auto row = [&](const char* name, Texts includes, Texts excludes, const QString& path,
                             Texts comments, bool taken) {
            QTest::newRow(name) << list(includes) << list(excludes) << path << list(comments) << taken;
        };
        row("no condition takes all", none, none, deep, none, true);
        row("** crosses folders", {"Rock/**"}, none, deep, none, true);
        // A pattern that matches a leading folder takes everything below it, so no wildcard is
        // needed here.
        row("a folder's name takes its files", {"Rock"}, none, deep, none, true);
        row("trailing slash", {"Rock/"}, none, deep, none, true);
        row("letters in any case", {"rock/**"}, none, deep, none, true);
        row("another folder", {"Jazz/**"}, none, deep, none, false);
        // "Ro" begins "Rock" but does not end at a slash, and a match has to cover whole names.
        row("a prefix of a name is no match", {"Ro"}, none, deep, none, false);
        // To match, * would have to cover "Artist/Album/01", slashes included.
        row("* stays within a name", {"Rock/*.flac"}, none, deep, none, false);
        row("* within a name", {"Rock/*/Album"}, none, deep, none, true);
        // After "Rock/" only "01.flac" is left, with no further slash for the pattern's second
        // one.
        row("*/** needs a folder between", {"Rock/*/**"}, none, QStringLiteral("Rock/01.flac"), none, false);
        row("*/** below a folder", {"Rock/*/**"}, none, deep, none, true);
        row("**/ also for no folder", {"**/Live/**"}, none, QStringLiteral("Live/01.flac"), none, true);
        row("**/ at any depth", {"**/Live"}, none, QStringLiteral("A/B/Live/01.flac"), none, true);
        row("? is one character", {"Disc ?/**"}, none, QStringLiteral("Disc 2/01.flac"), none, true);
        row("? is not /", {"Rock?Artist/**"}, none, deep, none, false);
        row("brackets and dots are literal", {"[Live] 1.0/**"}, none, QStringLiteral("[Live] 1.0/01.flac"),
            none, true);
        row("a file's name", {"*.flac"}, none, QStringLiteral("01.flac"), none, true);
        row("exclude", none, {"Audiobooks/**"}, QStringLiteral("Audiobooks/Book/01.flac"), none, false);
        row("exclude leaves the rest", none, {"Audiobooks/**"}, deep, none, true);
        row("exclude wins over include", {"Rock/**"}, {"Rock/Artist"}, deep, none, false);
        row("any include is enough", {"Jazz/**", "Rock/**"}, none, deep, none, true);
        row("tag", {"genre=Rock"}, none, deep, {"GENRE=Rock"}, true);
        row("tag key and value in any case", {"Genre=ROCK"}, none, deep, {"genre=rock"}, true);
        row("tag value whole", {"genre=Rock"}, none, deep, {"GENRE=Rock and Roll"}, false);
        row("tag with a space", {"artist=Miles Davis"}, none, deep, {"ARTIST=Miles Davis"}, true);
        row("one of several values", {"genre=Jazz"}, none, deep, {"GENRE=Rock", "GENRE=Jazz"}, true);
        row("tag missing", {"genre=Rock"}, none, deep, {"ARTIST=Rock"}, false);
        // The first = parts key from value: key "title", value "a=b". Parting at the last one
        // would give the key "title=a".
        row("tag value holding =", {"title=a=b"}, none, deep, {"TITLE=a=b"}, true);
        row("tag exclude", none, {"genre=Audiobook"}, deep, {"GENRE=Audiobook"}, false);
        row("folder or tag include", {"Jazz/**", "genre=Rock"}, none, deep, {"GENRE=Rock"}, true);
        row("path: for a pattern with =", {"path:a=b/**"}, none, QStringLiteral("a=b/01.flac"), none, true);
        // Read as a tag condition this would match the comment A=b; as a folder pattern it finds
        // no folder "a=b" in the path.
        row("path: is no tag", {"path:a=b"}, none, deep, {"A=b"}, false);
    }

    void takes()
    {
        QFETCH(QStringList, includes);
        QFETCH(QStringList, excludes);
        QFETCH(QString, path);
        QFETCH(QStringList, comments);
        QFETCH(bool, taken);
        Selection selection;
        for (const QString& condition : includes)
            QCOMPARE(selection.include(condition), QString());
        for (const QString& condition : excludes)
            QCOMPARE(selection.exclude(condition), QString());
        std::vector<std::string> stored;
        for (const QString& comment : comments)
            stored.push_back(comment.toStdString());
        int reads = 0;
        // The callable builds the tags only when takes calls it, so reads stays 0 if the folder
        // patterns settle the answer.
        QCOMPARE(selection.takes(path,
                                 [&] {
                                     ++reads;
                                     return selectionTags(stored);
                                 }),
                 taken);
        // The file is read once at most, and only for a tag condition.
        QVERIFY(reads <= (selection.needsTags() ? 1 : 0));
    }

    // A folder pattern that decides reads no tags, even beside a tag condition.
    void foldersDecideWithoutReading()
    {
        Selection selection;
        QCOMPARE(selection.include(QStringLiteral("genre=Rock")), QString());
        QCOMPARE(selection.exclude(QStringLiteral("Audiobooks")), QString());
        // The exclude match settles the answer, as no include can overrule it, so genre=Rock need
        // not be looked up. qFail records the failure without leaving the lambda, which still has
        // to return a value.
        QVERIFY(!selection.takes(QStringLiteral("Audiobooks/01.flac"), [] {
            QTest::qFail("tags read", __FILE__, __LINE__);
            return SelectionTags();
        }));
    }

    void refusesWhatIsNoCondition_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash only") << QStringLiteral("/");
        QTest::newRow("no key") << QStringLiteral("=Rock");
        // Parted at the =, the key would be "Live/a", and a key may not hold a slash. The path:
        // prefix marks such text as a folder pattern.
        QTest::newRow("a folder in the key") << QStringLiteral("Live/a=b");
        QTest::newRow("a star in the key") << QStringLiteral("*=b");
        QTest::newRow("path: alone") << QStringLiteral("path:");
    }

    void refusesWhatIsNoCondition()
    {
        QFETCH(QString, condition);
        Selection selection;
        // A refused condition must give a message and also leave nothing behind in the selection.
        QVERIFY(!selection.include(condition).isEmpty());
        QVERIFY(selection.isEmpty());
    }

    void pathBelowTheGivenFolder()
    {
        // The first name, "Music", is the given folder itself and drops out, so patterns start at
        // "Rock".
        QCOMPARE(pathBelowGivenFolder(QStringLiteral("Music/Rock/Album"), QStringLiteral("01.flac")),
                 QStringLiteral("Rock/Album/01.flac"));
        QCOMPARE(pathBelowGivenFolder(QStringLiteral("Music"), QStringLiteral("01.flac")),
                 QStringLiteral("01.flac"));
        // With no folder at all the bare file name comes back, without a leading slash.
        QCOMPARE(pathBelowGivenFolder(QString(), QStringLiteral("01.flac")), QStringLiteral("01.flac"));
    }
};

QTEST_GUILESS_MAIN(TestSelection)
#include "TestSelection.moc"
