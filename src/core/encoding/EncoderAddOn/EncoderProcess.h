#pragma once

// A running encoder program fed through its standard input. Its output can never stall it:
// standard output goes to the null device and its error output is read continuously, keeping the
// last non-blank line. It may be handed one open file to write into (see startEncoderProcess).
// One implementation per platform.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// How an encoder ended.
struct EncoderExit
{
    bool clean = false;      // exited by itself with status 0, after its input was closed
    int exitCode = -1;       // the exit status, or -1 when it was ended by a signal or by us
    bool ignoredEnd = false; // still ran ExitGracePeriod after it had read all its input: ended by us
    // It left input unread: exited, or closed its input, before reading everything we wrote, or
    // read nothing more for ExitGracePeriod (then ended by us). Not set for an exit with an error
    // status or a crash, which say more, nor after abort().
    bool stoppedReading = false;
    std::string lastErrorLine; // the last non-blank line of its error output (UTF-8)
};

enum class EncoderStartError
{
    None,
    ProgramNotFound,
    CannotStart,
};

class EncoderProcess
{
public:
    virtual ~EncoderProcess() = default;

    // Writes all of data; false once the encoder no longer takes input (it closed its input or
    // exited, or was aborted). A closed input never raises a signal. A full pipe is waited on in
    // short slices, so that an abort from another thread is seen at once.
    virtual bool write(const void* data, std::size_t length) = 0;
    // False once the encoder has exited or closed its input.
    virtual bool isRunning() = 0;
    // Thread-safe: ends the encoder at once (its whole process group or job) and makes a write
    // that is waiting, or any later one, return false within 100 ms. finish() still reaps it.
    virtual void abort() = 0;
    // Thread-safe: the encoder may finish what it has, but finish() waits for it at most
    // HurriedExitMilliseconds more before it ends it as abort() does.
    virtual void hurry() = 0;
    // Waits until the encoder has read all of its input (however slowly, as long as it keeps
    // reading), closes its input and waits for it to exit; one still running a few seconds after
    // it read the last byte (or, once hurried, a moment later) is killed, and so is one that reads
    // nothing for as long. Called once; the result tells how the encoder ended.
    virtual EncoderExit finish() = 0;
};

inline constexpr int HurriedExitMilliseconds = 300;

// Why an encoder did not start: the kind, and for CannotStart the system's error number (errno on
// Linux, GetLastError() on Windows; 0 when unknown).
struct EncoderStartFailure
{
    EncoderStartError kind = EncoderStartError::None;
    int systemError = 0;
};

// Starts the program that arguments[0] names (found as ProgramLookup.h says), with arguments (UTF-8)
// as its argument vector: on Linux each one reaches the program as it is; on Windows they are
// quoted into the one command line CreateProcess takes (joinWindowsCommandLine), which the
// program splits back by the same rules. output, unless -1, is an open descriptor that the encoder
// inherits under the same number (Linux: an argument names it as "/dev/fd/<output>"); Windows
// hands the encoder no descriptor and ignores it. Returns null, and says why in failure, when the
// program is not found or cannot be started.
std::unique_ptr<EncoderProcess> startEncoderProcess(const std::vector<std::string>& arguments, int output,
                                                    EncoderStartFailure& failure);
