// The command-line splitter against what a real Windows program receives: each line is handed to
// CreateProcessW, and the child's C runtime splits it.

#include "WindowsTesting.h"
#include "encoding/EncoderAddOn/WindowsCommandLine.h"

#include <cstdint>

using namespace windows_testing;

namespace {

// Runs print-arguments.exe with the line untouched and cuts its output at each NUL, so the result
// is the list as the child's own runtime split it.
std::vector<std::u16string> childArguments(const std::u16string& line)
{
    std::uint32_t exitCode = 0;
    const std::string output = runProgram(programFolder() / L"print-arguments.exe", line, exitCode);
    std::vector<std::u16string> arguments;
    std::size_t start = 0;
    // A NUL ends an argument rather than separating two, so empty ones survive: "p", NUL, NUL,
    // "x", NUL gives p, an empty string and x. Text after the last NUL is dropped.
    for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(toUtf16(std::string_view(output).substr(start, end - start)));
    return arguments;
}

// No expected lists are written down: the child's result is the reference, so a new case needs
// only its line.
void agreesWithTheRuntime()
{
    struct Case
    {
        const char* line;
        const char* wineReason; // set where Wine's runtime splits differently from Windows
    };
    const Case cases[] = {
        {R"(p "abc" d e)", nullptr},
        {R"(p a\\b d"e f"g h)", nullptr},
        {R"(p a\\\"b c d)", nullptr},
        {R"(p a\\\\"b c" d e)", nullptr},
        {R"(p "a\\" b\)", nullptr},
        {"p\t a  \t b ", nullptr},
        {R"(p "" x)", nullptr},
        {R"(p "a b)", nullptr},
        {R"(p --tv "TCOP=x y")", nullptr},
        {"p \"Grüße 日本\" 🎵", nullptr},
        {R"(C:\Tools\lame.exe -V 5)", nullptr},
        {R"("C:\Program Files\lame.exe" -)", nullptr},
        {R"("C:\dir\"x y)", "Wine's msvcrt applies the backslash rule to the program name as well"},
        {"  lame -V", nullptr},
        {"\tlame", nullptr},
        {R"(p a"b"" c d)", nullptr},
        {R"(lame -V 5 --tt "He said \"hi\" \\" - "C:\Out Dir\a.mp3")", nullptr},
    };
    for (const Case& test : cases) {
        const std::u16string line = toUtf16(test.line);
        const std::vector<std::u16string> ours = splitWindowsCommandLine(line);
        const std::vector<std::u16string> theirs = childArguments(line);
        // The comparison still runs for these cases and counts as a failure on Windows; the
        // continue keeps CHECK_EQ from failing them under Wine.
        if (test.wineReason != nullptr) {
            WINE_DIFFERENCE(ours == theirs, test.wineReason);
            continue;
        }
        CHECK_EQ(ours, theirs);
    }
}

// The UTF-8 form, which the encoder add-on uses, splits like the UTF-16 one.
void utf8AgreesWithUtf16()
{
    // Inside the quotes \" is a literal quote, while \\" is one backslash and then the closing
    // quote, so the title ends in a backslash.
    const std::string line = R"( lame --tt "Ünïcödé \"q\" \\" - "C:\Müsik\ç.mp3")";
    const std::vector<std::string> utf8 = splitWindowsCommandLine(std::string_view(line));
    std::vector<std::string> fromUtf16;
    for (const std::u16string& argument : splitWindowsCommandLine(toUtf16(line)))
        fromUtf16.push_back(toUtf8(argument));
    CHECK_EQ(utf8, fromUtf16);
    // Checked against the child too, since both forms could share the same mistake.
    std::vector<std::string> child;
    for (const std::u16string& argument : childArguments(toUtf16(line)))
        child.push_back(toUtf8(argument));
    CHECK_EQ(utf8, child);
}

} // namespace

int wmain()
{
    // A test runs only if it is listed here.
    return runTests({
        {"agreesWithTheRuntime", agreesWithTheRuntime},
        {"utf8AgreesWithUtf16", utf8AgreesWithUtf16},
    });
}
