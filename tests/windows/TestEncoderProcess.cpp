// The encoder process layer on Windows against a stand-in encoder that misbehaves, and the lookup
// of the encoder program.

#include "WindowsTesting.h"
#include "encoding/EncoderAddOn/EncoderProcess.h"
#include "encoding/EncoderAddOn/ProgramLookup.h"
#include "encoding/EncoderAddOn/WindowsCommandLine.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace windows_testing;

namespace {

std::filesystem::path standIn()
{
    return programFolder() / L"stand-in-encoder.exe";
}

std::string quoted(const std::filesystem::path& path)
{
    return '"' + toUtf8(pathUtf16(path)) + '"';
}

// The stand-in started with the arguments a command line of them gives.
std::unique_ptr<EncoderProcess> start(const std::string& arguments)
{
    EncoderStartFailure error{EncoderStartError::CannotStart, 0};
    auto process = startEncoderProcess(
        splitWindowsCommandLine(std::string_view(quoted(standIn()) + ' ' + arguments)), -1, error);
    CHECK(process != nullptr);
    CHECK(error.kind == EncoderStartError::None);
    return process;
}

// More than the pipe holds, so a write has to wait for the encoder.
const std::string LotsOfAudio(8 << 20, 'a');

void feedsAWholeStream()
{
    TemporaryFolder folder;
    // The encoder from a folder with non-ASCII characters and blanks, writing to such a name.
    const std::filesystem::path encoder = folder.path() / L"Kodierer ü" / L"lame.exe";
    std::filesystem::create_directories(encoder.parent_path());
    std::filesystem::copy_file(standIn(), encoder);
    const std::filesystem::path output = folder.path() / L"Grüße 日本 🎵.mp3";
    EncoderStartFailure error{EncoderStartError::CannotStart, 0};
    auto process =
        startEncoderProcess({toUtf8(pathUtf16(encoder)), "copy", toUtf8(pathUtf16(output))}, -1, error);
    CHECK(process != nullptr);
    if (!process)
        return;
    CHECK(process->write(LotsOfAudio.data(), LotsOfAudio.size()));
    CHECK(process->write("end", 3));
    CHECK(process->isRunning());
    const EncoderExit exit = process->finish();
    CHECK(exit.clean);
    CHECK_EQ(exit.exitCode, 0);
    CHECK_EQ(exit.lastErrorLine, std::string("encoding done"));
    CHECK(readFile(output) == LotsOfAudio + "end");
}

// An encoder that exits at once, with a message in the ANSI code page, as LAME's ANSI build
// prints a file name.
void exitsAtOnce()
{
    auto process = start("exit 3 \"Can't open 'Grüße.flac'\"");
    if (!process)
        return;
    CHECK(!process->write(LotsOfAudio.data(), LotsOfAudio.size()));
    CHECK(!process->isRunning());
    CHECK(!process->write("x", 1));
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, 3);
    CHECK_EQ(exit.lastErrorLine, std::string("Can't open 'Grüße.flac'"));
}

// LAME exits with -1 when it cannot create its output: that is its exit code, not "ended by us".
void exitCodeMinusOne()
{
    auto process = start("exit -1 \"Can't init outfile 'Ünïcödé.mp3'\"");
    if (!process)
        return;
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, 255);
    CHECK_EQ(exit.lastErrorLine, std::string("Can't init outfile 'Ünïcödé.mp3'"));
}

void crashes()
{
    auto process = start("crash");
    if (!process)
        return;
    process->write(LotsOfAudio.data(), LotsOfAudio.size());
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, static_cast<int>(0xC0000005u)); // access violation
    CHECK_EQ(exit.lastErrorLine, std::string("about to crash"));
}

// An encoder that stops reading: a write waits until abort() ends the encoder, and returns false.
void stopsReadingUntilAborted()
{
    auto process = start("stop-reading");
    if (!process)
        return;
    bool written = true;
    std::thread writer([&] { written = process->write(LotsOfAudio.data(), LotsOfAudio.size()); });
    // Most likely the write waits on the full pipe by then; an earlier abort must work as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    process->abort();
    writer.join();
    CHECK(!written);
    CHECK(!process->isRunning());
    CHECK(!process->write("x", 1));
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, -1);
}

// One that never exits after its input was closed is ended after a grace period.
void neverExits()
{
    auto process = start("never-exit");
    if (!process)
        return;
    CHECK(process->write(LotsOfAudio.data(), LotsOfAudio.size()));
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, -1);
}

// A helper of the encoder holds its pipes after the encoder exited: nobody drains the input, and
// the error output never ends. Neither may hang us, and the helper goes with the encoder.
void helperHoldsThePipes()
{
    TemporaryFolder folder;
    const std::filesystem::path pidFile = folder.path() / L"helper.pid";
    auto process = start("helper " + quoted(pidFile));
    if (!process)
        return;
    CHECK(!process->write(LotsOfAudio.data(), LotsOfAudio.size()));
    const EncoderExit exit = process->finish();
    CHECK(!exit.clean);
    CHECK_EQ(exit.exitCode, 3);
    CHECK_EQ(exit.lastErrorLine, std::string("helper started"));
    const auto helper = static_cast<std::uint32_t>(std::strtoul(readFile(pidFile).c_str(), nullptr, 10));
    CHECK(helper != 0);
    process.reset();
    CHECK(processEnds(helper));
}

void programIsFound()
{
    TemporaryFolder folder;
    const std::filesystem::path onPath = folder.path() / L"Pfad ä";
    std::filesystem::create_directories(onPath / L"lame.exe.d");
    std::filesystem::copy_file(standIn(), onPath / L"lame.exe");
    std::filesystem::create_directories(onPath / L"folder.exe");
    setEnvironment(u"PATH", u"\"" + pathUtf16(onPath) + u"\";C:\\nonexistent");

    const std::vector<std::filesystem::path> folders = programSearchFolders();
    CHECK(folders.size() == 3);
    if (folders.size() != 3)
        return;
    CHECK(std::filesystem::equivalent(folders[0], programFolder()));
    CHECK(folders[1] == onPath);
    // The program's own folder comes first, ".exe" is added when the name has no extension.
    CHECK(findProgram(L"stand-in-encoder", folders) == programFolder() / L"stand-in-encoder.exe");
    CHECK(findProgram(L"lame", folders) == onPath / L"lame.exe");
    CHECK(findProgram(L"LAME.EXE", folders) == onPath / L"LAME.EXE");
    CHECK(findProgram(onPath / L"lame", {}) == onPath / L"lame.exe");
    CHECK(findProgram(L"folder", folders).empty());
    CHECK(findProgram(L"missing", folders).empty());
    CHECK(findProgram(L"", folders).empty());

    EncoderStartFailure error;
    CHECK(startEncoderProcess({"lame", "copy", "NUL"}, -1, error) != nullptr);
    CHECK(error.kind == EncoderStartError::None);
    CHECK(startEncoderProcess({"missing-encoder", "-V", "5", "-", "out.mp3"}, -1, error) == nullptr);
    CHECK(error.kind == EncoderStartError::ProgramNotFound);
    // An empty program name is no program, whatever follows it.
    CHECK(startEncoderProcess({"", "lame", "copy", "NUL"}, -1, error) == nullptr);
    CHECK(error.kind == EncoderStartError::ProgramNotFound);
}

} // namespace

int wmain()
{
    return runTests({
        {"feedsAWholeStream", feedsAWholeStream},
        {"exitsAtOnce", exitsAtOnce},
        {"exitCodeMinusOne", exitCodeMinusOne},
        {"crashes", crashes},
        {"stopsReadingUntilAborted", stopsReadingUntilAborted},
        {"neverExits", neverExits},
        {"helperHoldsThePipes", helperHoldsThePipes},
        {"programIsFound", programIsFound},
    });
}
