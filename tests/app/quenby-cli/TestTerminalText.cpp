// Names and the live status line as quenby-cli writes them to a terminal.

#include "TerminalText.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Checks, with no window or display, how names are escaped, how many columns a text takes, how the
// live line is cut to a width and where that width comes from. The first three are table tests: Qt
// Test runs each _data slot first, then the slot of the same name once per row, and QFETCH finds a
// column by its name and type. The live line's check also measures its result with displayWidth.
// The width check needs a real pseudo-terminal and changes COLUMNS for the whole process.
class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapesWhatWouldActOnTheTerminal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ordinary") << QStringLiteral("01 Intro (live) é.flac")
                                  << QStringLiteral("01 Intro (live) é.flac");
        // A real backslash is not doubled, so this name and one with a newline in the same place
        // are shown alike: the escaped text is for reading, not for turning back into a name.
        QTest::newRow("backslash stays") << QStringLiteral("a\\n.flac") << QStringLiteral("a\\n.flac");
        QTest::newRow("newline") << QStringLiteral("a\nconverted: b.flac")
                                 << QStringLiteral("a\\nconverted: b.flac");
        QTest::newRow("tab and return") << QStringLiteral("a\tb\r") << QStringLiteral("a\\tb\\r");
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b[2Jx.flac") << QStringLiteral("\\x1b[2Jx.flac");
        QTest::newRow("bell and another C0 control")
            << QStringLiteral("\a\x01") << QStringLiteral("\\a\\x01");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        // The character is joined on as a QChar because a hex escape takes every hex digit after
        // it: "\x9b2J" would be read as 0x9b2 and then J.
        QTest::newRow("C1 control sequence introducer")
            << (QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2J")) << QStringLiteral("a\\x9b2J");
        QTest::newRow("right-to-left override")
            << (QStringLiteral("evil") + QChar(0x202e) + QStringLiteral("calf.exe"))
            << QStringLiteral("evil\\u202ecalf.exe");
        QTest::newRow("isolate") << (QChar(0x2067) + QStringLiteral("x")) << QStringLiteral("\\u2067x");
        // 0xDCE9 is a lone low surrogate that carries the raw byte 0xE9 in its low eight bits; the
        // byte is what is shown.
        QTest::newRow("a byte that is not UTF-8")
            << (QStringLiteral("Caf") + QChar(0xDCE9) + QStringLiteral(".flac"))
            << QStringLiteral("Caf\\xe9.flac");
        QTest::newRow("outside the BMP") << QStringLiteral("🎵.flac") << QStringLiteral("🎵.flac");
    }
    void escapesWhatWouldActOnTheTerminal()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(escapeForTerminal(name), shown);
    }

    void measuresColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::newRow("ascii") << QStringLiteral("abc") << 3;
        // Two UTF-16 units but one column, so counting the string's length would give 2.
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("wide") << QStringLiteral("日本語") << 6;
        QTest::newRow("emoji") << QStringLiteral("🎵") << 2;
    }
    void measuresColumns()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QCOMPARE(displayWidth(text), columns);
    }

    // The live line: counter and percentage first, then the time left, then the names of the
    // files being encoded, never as wide as the terminal.
    void fitsTheLiveLine_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("line");
        const QString status = QStringLiteral("[3/12] 42%  1:05 left  "); // 23 columns
        const QString album = QStringLiteral("A very long album name - 01 - A very long track title.flac");
        QTest::newRow("fits") << QStringList{QStringLiteral("song.flac")} << 80
                              << status + QStringLiteral("song.flac");
        QTest::newRow("two files encoding")
            << QStringList{QStringLiteral("one.flac"), QStringLiteral("two.flac")} << 80
            << status + QStringLiteral("one.flac, two.flac");
        // 23 columns of status and 9 of name make 32, the most that a width of 33 allows.
        QTest::newRow("fits leaving the last column")
            << QStringList{QStringLiteral("song.flac")} << 33 << status + QStringLiteral("song.flac");
        // The room is 33 - 1 - 23 = 9 columns: three dots and three characters from each end.
        QTest::newRow("one column short: the middle goes")
            << QStringList{QStringLiteral("abcdefghij.flac")} << 33 << status + QStringLiteral("abc...lac");
        QTest::newRow("long name") << QStringList{album} << 53
                                   << status + QStringLiteral("A very long a...ck title.flac");
        // Of 29 columns the separator takes 2, which leaves 13 for each name: 5 + 3 + 5.
        QTest::newRow("two long names share the room")
            << QStringList{album, album} << 53 << status + QStringLiteral("A ver....flac, A ver....flac");
        // The room is 16 columns. Shared by two names it would leave 7 each, so one name gets all
        // of it.
        QTest::newRow("names without room are left out")
            << QStringList{album, album, album, album} << 40 << status + QStringLiteral("A very ...e.flac");
        QTest::newRow("control characters are escaped before fitting")
            << QStringList{QStringLiteral("a\nb.flac")} << 80 << status + QStringLiteral("a\\nb.flac");
        // Of 17 columns 14 remain beside the dots, 7 a side. A fourth wide character on the left
        // would need 8, so that side stops at 6 and the line ends one column short.
        QTest::newRow("wide characters are not split")
            << QStringList{QStringLiteral("日本語日本語日本語.flac")} << 41
            << status + QStringLiteral("日本語...語.flac");
        // With 4 columns of room the name is cut off plainly, without dots.
        QTest::newRow("barely any room: the name's beginning")
            << QStringList{QStringLiteral("abcdefghij.flac")} << 28 << status + QStringLiteral("abcd");
        QTest::newRow("no file running") << QStringList{} << 80 << status;
        QTest::newRow("status alone too wide")
            << QStringList{QStringLiteral("song.flac")} << 10 << QStringLiteral("[3/12] 42");
        QTest::newRow("no room") << QStringList{QStringLiteral("song.flac")} << 1 << QString();
        QTest::newRow("width unknown") << QStringList{QStringLiteral("song.flac")} << 0 << QString();
    }
    void fitsTheLiveLine()
    {
        QFETCH(QStringList, names);
        QFETCH(int, width);
        QFETCH(QString, line);
        // This status must stay the same as the one in the data slot, from which the expected
        // lines are built.
        const QString fitted = fitLiveLine(QStringLiteral("[3/12] 42%  1:05 left  "), names, width);
        QCOMPARE(fitted, line);
        // For a width of 0 the bound becomes 1, which the empty line still meets.
        QVERIFY(displayWidth(fitted) < std::max(width, 1));
    }

    // A pseudo-terminal of a known size, a pipe, and the COLUMNS fallback.
    void asksTheTerminalForItsWidth()
    {
        // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The other end can be opened by its ptsname only after these two calls.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        winsize size{};
        size.ws_col = 37;
        size.ws_row = 12;
        QVERIFY(ioctl(master, TIOCSWINSZ, &size) == 0);
        std::FILE* terminal = std::fopen(ptsname(master), "w");
        QVERIFY(terminal != nullptr);
        // Set to differ from the terminal's 37, so that the next check shows the terminal's own
        // size winning.
        qputenv("COLUMNS", "55");
        QCOMPARE(terminalWidth(terminal), 37);
        // A resize while the stream is open must show in the next call, so a width kept from the
        // first call would fail here.
        size.ws_col = 61;
        QVERIFY(ioctl(master, TIOCSWINSZ, &size) == 0);
        QCOMPARE(terminalWidth(terminal), 61);
        std::fclose(terminal);
        close(master);

        int ends[2];
        QVERIFY(pipe(ends) == 0);
        std::FILE* piped = fdopen(ends[1], "w");
        // A pipe has no window size, so COLUMNS decides; when it is no number or is unset, the
        // width is 80.
        QCOMPARE(terminalWidth(piped), 55);
        qputenv("COLUMNS", "wide");
        QCOMPARE(terminalWidth(piped), 80);
        qunsetenv("COLUMNS");
        QCOMPARE(terminalWidth(piped), 80);
        // Closes ends[1] too, which belongs to the stream since fdopen; only the reading end is
        // left to close.
        std::fclose(piped);
        close(ends[0]);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "TestTerminalText.moc"
