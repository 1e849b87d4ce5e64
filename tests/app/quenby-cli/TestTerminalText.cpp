// Names and the live status line as quenby-cli writes them to a terminal.

#include "TerminalText.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
        QTest::newRow("backslash stays") << QStringLiteral("a\\n.flac") << QStringLiteral("a\\n.flac");
        QTest::newRow("newline") << QStringLiteral("a\nconverted: b.flac")
                                 << QStringLiteral("a\\nconverted: b.flac");
        QTest::newRow("tab and return") << QStringLiteral("a\tb\r") << QStringLiteral("a\\tb\\r");
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b[2Jx.flac") << QStringLiteral("\\x1b[2Jx.flac");
        QTest::newRow("bell and another C0 control")
            << QStringLiteral("\a\x01") << QStringLiteral("\\a\\x01");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        QTest::newRow("C1 control sequence introducer")
            << (QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2J")) << QStringLiteral("a\\x9b2J");
        QTest::newRow("right-to-left override")
            << (QStringLiteral("evil") + QChar(0x202e) + QStringLiteral("calf.exe"))
            << QStringLiteral("evil\\u202ecalf.exe");
        QTest::newRow("isolate") << (QChar(0x2067) + QStringLiteral("x")) << QStringLiteral("\\u2067x");
        QTest::newRow("outside the BMP") << QStringLiteral("🎵.flac") << QStringLiteral("🎵.flac");
    }
    void escapesWhatWouldActOnTheTerminal()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(EscapeForTerminal(name), shown);
    }

    void measuresColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::newRow("ascii") << QStringLiteral("abc") << 3;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("wide") << QStringLiteral("日本語") << 6;
        QTest::newRow("emoji") << QStringLiteral("🎵") << 2;
    }
    void measuresColumns()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QCOMPARE(DisplayWidth(text), columns);
    }

    void fitsTheStatusLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("line");
        const QString status = QStringLiteral("  42%  (overall 17%)"); // 20 columns
        QTest::newRow("fits") << QStringLiteral("song.flac") << 80 << QStringLiteral("song.flac") + status;
        QTest::newRow("fits leaving the last column")
            << QStringLiteral("song.flac") << 30 << QStringLiteral("song.flac") + status;
        QTest::newRow("one column short: the middle goes")
            << QStringLiteral("abcdefghij.flac") << 30 << QStringLiteral("abc...lac") + status;
        QTest::newRow("long name") << QStringLiteral(
                                          "A very long album name - 01 - A very long track title.flac")
                                   << 50 << QStringLiteral("A very long a...ck title.flac") + status;
        QTest::newRow("control characters are escaped before fitting")
            << QStringLiteral("a\nb.flac") << 80 << QStringLiteral("a\\nb.flac") + status;
        QTest::newRow("wide characters are not split")
            << QStringLiteral("日本語日本語日本語.flac") << 38 << QStringLiteral("日本語...語.flac") + status;
        QTest::newRow("barely any room: the name's beginning")
            << QStringLiteral("abcdefghij.flac") << 25 << QStringLiteral("abcd") + status;
        QTest::newRow("status alone too wide")
            << QStringLiteral("song.flac") << 10 << QStringLiteral("  42%  (o");
        QTest::newRow("no room") << QStringLiteral("song.flac") << 1 << QString();
        QTest::newRow("width unknown") << QStringLiteral("song.flac") << 0 << QString();
    }
    void fitsTheStatusLine()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(QString, line);
        const QString fitted = FitStatusLine(name, QStringLiteral("  42%  (overall 17%)"), width);
        QCOMPARE(fitted, line);
        QVERIFY(DisplayWidth(fitted) < std::max(width, 1));
    }

    // A pseudo-terminal of a known size, a pipe, and the COLUMNS fallback.
    void asksTheTerminalForItsWidth()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        winsize size{};
        size.ws_col = 37;
        size.ws_row = 12;
        QVERIFY(ioctl(master, TIOCSWINSZ, &size) == 0);
        std::FILE* terminal = std::fopen(ptsname(master), "w");
        QVERIFY(terminal != nullptr);
        qputenv("COLUMNS", "55");
        QCOMPARE(TerminalWidth(terminal), 37);
        size.ws_col = 61;
        QVERIFY(ioctl(master, TIOCSWINSZ, &size) == 0);
        QCOMPARE(TerminalWidth(terminal), 61);
        std::fclose(terminal);
        close(master);

        int ends[2];
        QVERIFY(pipe(ends) == 0);
        std::FILE* piped = fdopen(ends[1], "w");
        QCOMPARE(TerminalWidth(piped), 55);
        qputenv("COLUMNS", "wide");
        QCOMPARE(TerminalWidth(piped), 80);
        qunsetenv("COLUMNS");
        QCOMPARE(TerminalWidth(piped), 80);
        std::fclose(piped);
        close(ends[0]);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "TestTerminalText.moc"
