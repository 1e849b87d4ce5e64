#pragma once

// A small harness for the Windows test programs, which cannot use Qt Test (Debian packages no Qt
// for Windows), and the Windows services they need, without windows.h: the audio library's
// bass.h and windows.h cannot meet in one file.
//
// A test is a function; CHECK records a failure with its line and goes on. Where Wine behaves
// differently from Windows, a check is written for Windows and wrapped in WINE_DIFFERENCE with
// the reason: under Wine a failure of it is reported as a known difference, on Windows it counts.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace windows_testing {

struct TestCase
{
    const char* name;
    void (*run)();
};

// Runs every test and prints the outcome; the exit status is 0 when all passed.
int runTests(std::initializer_list<TestCase> tests);

void fail(const char* file, int line, const std::string& what);
void knownWineDifference(const char* file, int line, const std::string& what, const char* reason);
bool runningUnderWine();

std::string describe(const std::string& value);
std::string describe(const std::u16string& value);
std::string describe(const std::vector<std::string>& values);
std::string describe(const std::vector<std::u16string>& values);
std::string describe(std::int64_t value);

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view utf8);
std::u16string pathUtf16(const std::filesystem::path& path);

// The folder of the running test program; the programs it starts are built beside it.
std::filesystem::path programFolder();
// A new empty folder with non-ASCII characters in its name, removed by the destructor.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view contents);

// Starts program with the command line exactly as given and returns what it wrote to standard
// output; exitCode receives its exit code.
std::string runProgram(const std::filesystem::path& program, const std::u16string& commandLine,
                       std::uint32_t& exitCode);
// Sets an environment variable of this process (UTF-8 value).
void setEnvironment(const char16_t* name, const std::u16string& value);
// Whether the process with this id has ended within a few seconds.
bool processEnds(std::uint32_t processId);

} // namespace windows_testing

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::windows_testing::fail(__FILE__, __LINE__, #condition);                                         \
    } while (false)

#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        const auto& actualValue_ = (actual);                                                                 \
        const auto& expectedValue_ = (expected);                                                             \
        if (!(actualValue_ == expectedValue_))                                                               \
            ::windows_testing::fail(__FILE__, __LINE__,                                                      \
                                    std::string(#actual) + ": got " +                                        \
                                        ::windows_testing::describe(actualValue_) + ", expected " +          \
                                        ::windows_testing::describe(expectedValue_));                        \
    } while (false)

// A check whose result differs under Wine for the reason given.
#define WINE_DIFFERENCE(condition, reason)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (::windows_testing::runningUnderWine())                                                       \
                ::windows_testing::knownWineDifference(__FILE__, __LINE__, #condition, reason);              \
            else                                                                                             \
                ::windows_testing::fail(__FILE__, __LINE__, #condition);                                     \
        }                                                                                                    \
    } while (false)
