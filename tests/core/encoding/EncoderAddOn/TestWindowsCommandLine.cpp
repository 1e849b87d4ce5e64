/*
 * Checks the splitting of a Windows command line into arguments, and the joining of arguments into
 * one line, against tables of expected results. The `_data` slots fill rows, which Qt Test hands
 * one at a time to the slot of the same name. Splitting is tested on UTF-16 text, with one further
 * case in UTF-8; joining works on UTF-8, and its line is split again to show that nothing was
 * lost. The first argument has quoting rules of its own, so rows about the ordinary rules start
 * with a program name `p`.
 */
#include "encoding/EncoderAddOn/WindowsCommandLine.h"

#include <QStringList>
#include <QTest>

class TestWindowsCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splits_data();
    void splits();
    void utf8AndUtf16Agree();
    void joinsWhatSplitsBack_data();
    void joinsWhatSplitsBack();
};

void TestWindowsCommandLine::splits_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");

    auto row = [](const char* name, const char* line, std::initializer_list<const char*> arguments) {
        QStringList list;
        for (const char* argument : arguments)
            list << QString::fromUtf8(argument);
        QTest::newRow(name) << QString::fromUtf8(line) << list;
    };
    // The runtime's documented examples, after a program name.
    row("quoted argument", R"(p "abc" d e)", {"p", "abc", "d", "e"});
    row("backslashes without quote", R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"});
    // Three backslashes before a quote give one backslash and a literal quote, which opens no
    // group, so the next blank still separates.
    row("odd backslashes escape the quote", R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"});
    // Four backslashes before a quote give two, and the quote is left to group: the blank before
    // `c` stays inside the argument.
    row("even backslashes before a delimiter", R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"});
    // Inside quotes a doubled quote yields one literal quote and the group stays open, so the rest
    // of the line belongs to the same argument.
    row("doubled quote inside quotes", R"(p a"b"" c d)", {"p", R"(ab" c d)"});
    row("backslashes at the end", R"(p "a\\" b\)", {"p", R"(a\)", R"(b\)"});

    // Even an empty line has a program, the empty string; the list is never empty.
    row("empty line", "", {""});
    row("blanks only", " \t ", {""});
    row("blanks and tabs separate, runs collapse", "p\t a  \t b ", {"p", "a", "b"});
    row("empty quoted argument", R"(p "" x)", {"p", "", "x"});
    row("unclosed quote runs to the end", R"(p "a b)", {"p", "a b"});
    row("quote in the middle of a word", R"(p --tv "TCOP=x y")", {"p", "--tv", "TCOP=x y"});
    row("non-ASCII", "p \"Grüße 日本\" 🎵", {"p", "Grüße 日本", "🎵"});

    // The program: backslashes are literal, quotes only group.
    row("program with backslashes", R"(C:\Tools\lame.exe -V 5)", {R"(C:\Tools\lame.exe)", "-V", "5"});
    row("quoted program with blanks", R"("C:\Program Files\lame.exe" -)",
        {R"(C:\Program Files\lame.exe)", "-"});
    // The backslash does not escape the quote here, as it would in a later argument. The quote
    // closes the group, and `x` still joins the program up to the blank.
    row("program ending in a backslash before a quote", R"("C:\dir\"x y)", {R"(C:\dir\x)", "y"});
    row("leading blanks give an empty program", "  lame -V", {"", "lame", "-V"});
}

void TestWindowsCommandLine::splits()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);

    QStringList result;
    for (const std::u16string& argument : splitWindowsCommandLine(line.toStdU16String()))
        result << QString::fromStdU16String(argument);
    QCOMPARE(result, arguments);
}

void TestWindowsCommandLine::utf8AndUtf16Agree()
{
    const QString line = QStringLiteral(R"(lame --tt "Ünïcödé \"q\" \\" - "/a b/ç.mp3")");
    QStringList fromUtf8;
    for (const std::string& argument : splitWindowsCommandLine(line.toStdString()))
        fromUtf8 << QString::fromStdString(argument);
    QCOMPARE(fromUtf8,
             (QStringList{QStringLiteral("lame"), QStringLiteral("--tt"), QStringLiteral(R"(Ünïcödé "q" \)"),
                          QStringLiteral("-"), QStringLiteral("/a b/ç.mp3")}));
}

// Arguments quoted into one line come back from it as they were; a plain argument is left
// unquoted, so that the line reads as one would type it.
void TestWindowsCommandLine::joinsWhatSplitsBack_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");

    auto row = [](const char* name, std::initializer_list<const char*> arguments, const char* line) {
        QStringList list;
        for (const char* argument : arguments)
            list << QString::fromUtf8(argument);
        QTest::newRow(name) << list << QString::fromUtf8(line);
    };
    row("plain", {"lame", "-V", "5", "-", "/dev/fd/7"}, "lame -V 5 - /dev/fd/7");
    row("program with blanks", {R"(C:\Program Files\lame.exe)", "-"}, R"("C:\Program Files\lame.exe" -)");
    row("program with backslashes", {R"(C:\Tools\lame.exe)"}, R"(C:\Tools\lame.exe)");
    row("empty program", {"", "x"}, R"("" x)");
    // Without the pair of quotes the empty argument would vanish when the line is split.
    row("empty argument", {"p", ""}, R"(p "")");
    row("blank and tab", {"p", "a b", "c\td"}, "p \"a b\" \"c\td\"");
    row("quote", {"p", R"(say "hi")"}, R"(p "say \"hi\"")");
    // The one backslash before the quote is doubled and another escapes the quote itself, which
    // makes three.
    row("backslashes before a quote", {"p", R"(a\"b)"}, R"(p "a\\\"b")");
    // The closing quote added here would be escaped by the final backslash, so that one is
    // doubled.
    row("backslashes at the end of a quoted one", {"p", R"(a b\)"}, R"(p "a b\\")");
    row("backslashes elsewhere stay", {"p", R"(\\server\share)"}, R"(p \\server\share)");
    row("non-ASCII", {"p", "Grüße 日本 🎵"}, "p \"Grüße 日本 🎵\"");
}

void TestWindowsCommandLine::joinsWhatSplitsBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    std::vector<std::string> vector;
    for (const QString& argument : arguments)
        vector.push_back(argument.toStdString());
    const std::string joined = joinWindowsCommandLine(vector);
    QCOMPARE(QString::fromStdString(joined), line);
    // Comparing the text alone would not show that the splitter reads it the same way.
    QCOMPARE(splitWindowsCommandLine(std::string_view(joined)), vector);
}

QTEST_GUILESS_MAIN(TestWindowsCommandLine)
#include "TestWindowsCommandLine.moc"
