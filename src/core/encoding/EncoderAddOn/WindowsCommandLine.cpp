#include "encoding/EncoderAddOn/WindowsCommandLine.h"

namespace {

template <typename Char> bool isBlank(Char c)
{
    return c == Char(' ') || c == Char('\t');
}

template <typename Char> std::vector<std::basic_string<Char>> split(std::basic_string_view<Char> line)
{
    constexpr Char Quote('"');
    constexpr Char Backslash('\\');
    std::vector<std::basic_string<Char>> arguments;
    size_t i = 0;
    const size_t n = line.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(line[i]))
            ++i;
    };

    // The program: a path, which cannot hold a double quote, so backslashes stay as they are. It
    // starts at the first character: a line that starts with a blank names an empty program, and
    // an empty line gives one empty argument.
    std::basic_string<Char> argument;
    bool quoted = false;
    for (; i < n && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == Quote)
            quoted = !quoted;
        else
            argument += line[i];
    }
    arguments.push_back(std::move(argument));

    for (;;) {
        skipBlanks();
        if (i == n)
            return arguments;
        argument.clear();
        quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            const Char c = line[i];
            if (c == Backslash) {
                size_t run = 0;
                while (i < n && line[i] == Backslash) {
                    ++run;
                    ++i;
                }
                if (i < n && line[i] == Quote) {
                    argument.append(run / 2, Backslash);
                    if (run % 2 == 1) {
                        argument += Quote;
                        ++i;
                    }
                    // With an even run the quote is handled as a delimiter below.
                } else {
                    argument.append(run, Backslash);
                }
            } else if (c == Quote) {
                if (quoted && i + 1 < n && line[i + 1] == Quote) {
                    argument += Quote;
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(argument);
    }
}

bool needsQuotes(const std::string& argument)
{
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// Between double quotes: a quote gets a backslash, and the backslashes before a quote or before
// the closing one are doubled.
void appendQuoted(std::string& line, const std::string& argument)
{
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

} // namespace

std::vector<std::u16string> splitWindowsCommandLine(std::u16string_view commandLine)
{
    return split(commandLine);
}

std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine)
{
    return split(commandLine);
}

std::string joinWindowsCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i > 0)
            line += ' ';
        if (i == 0 && (argument.empty() || argument.find_first_of(" \t") != std::string::npos))
            line += '"' + argument + '"';
        else if (i > 0 && needsQuotes(argument))
            appendQuoted(line, argument);
        else
            line += argument;
    }
    return line;
}
