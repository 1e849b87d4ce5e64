#include "EncoderProcess.h"

#include "ErrorLineCollector.h"
#include "ProgramLookup.h"
#include "WindowsCommandLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// How long an encoder may take to exit after its input was closed before it is killed. LAME only
// has to flush its last frames; a program that ignores the end of its input must not hang us.
constexpr auto ExitGracePeriod = std::chrono::seconds(5);
// How long a blocked write waits before it checks whether the encoder is still there.
constexpr int WritePollMilliseconds = 250;

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(std::exchange(other.FFd, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return FFd; }
    void reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Keeps the SIGPIPE that a write to a closed pipe raises away from the program, whatever its
// disposition (a test framework or crash reporter may treat it as fatal): the signal is blocked in
// this thread for the duration of the write, and one the write raised is taken off again.
class BrokenPipeSignalGuard
{
public:
    BrokenPipeSignalGuard()
    {
        sigemptyset(&FSignal);
        sigaddset(&FSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &FSignal, &FPrevious);
        sigset_t pending;
        FWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeSignalGuard()
    {
        if (FRaised && !FWasPending) {
            const timespec noWait{};
            while (sigtimedwait(&FSignal, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
    }
    BrokenPipeSignalGuard(const BrokenPipeSignalGuard&) = delete;
    BrokenPipeSignalGuard& operator=(const BrokenPipeSignalGuard&) = delete;

    void writeFailedWithEpipe() { FRaised = true; }

private:
    sigset_t FSignal;
    sigset_t FPrevious;
    bool FWasPending = false;
    bool FRaised = false;
};

void killGroup(pid_t pid)
{
    // The encoder leads its own process group; its helpers, if any, go with it.
    if (::kill(-pid, SIGKILL) != 0)
        ::kill(pid, SIGKILL);
}

// Sleeps until the process has exited or the deadline has passed, without polling; false when
// the kernel cannot watch a process (before Linux 5.3), so the caller polls instead.
bool waitForExitSignal(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
#ifdef SYS_pidfd_open
    const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0)
        return false;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd exited{process.get(), POLLIN, 0};
    ::poll(&exited, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    return true;
#else
    (void)pid;
    (void)deadline;
    return false;
#endif
}

class PosixEncoderProcess final : public EncoderProcess
{
public:
    PosixEncoderProcess(pid_t pid, UniqueFd input, UniqueFd errors, UniqueFd wakeRead, UniqueFd wakeWrite)
        : FPid(pid), FInput(std::move(input)), FErrors(std::move(errors)), FWakeRead(std::move(wakeRead)),
          FWakeWrite(std::move(wakeWrite)), FReader([this] { readErrors(); })
    {
    }

    ~PosixEncoderProcess() override
    {
        if (!FFinished)
            finish();
    }

    bool write(const void* data, std::size_t length) override
    {
        if (FInputLost || FInput.get() < 0)
            return false;
        auto* next = static_cast<const char*>(data);
        std::size_t left = length;
        BrokenPipeSignalGuard guard;
        while (left > 0) {
            const ssize_t written = ::write(FInput.get(), next, left);
            if (written > 0) {
                next += written;
                left -= static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && errno == EAGAIN) {
                pollfd output{FInput.get(), POLLOUT, 0};
                // A pipe nobody drains any more (the encoder exited, a helper of its holds the
                // pipe open) would block forever.
                if (::poll(&output, 1, WritePollMilliseconds) == 0 && reap())
                    break;
            } else {
                if (errno == EPIPE) // the encoder closed its input
                    guard.writeFailedWithEpipe();
                break;
            }
        }
        if (left > 0)
            FInputLost = true;
        return left == 0;
    }

    bool isRunning() override { return !FInputLost && !reap(); }

    void abort() override
    {
        if (!reap())
            killGroup(FPid);
    }

    EncoderExit finish() override
    {
        FFinished = true;
        // An encoder that ended before its input was closed did not encode everything.
        const bool endedEarly = reap() || FInputLost;
        FInput.reset();
        waitForExit();
        const char wake = 0;
        while (::write(FWakeWrite.get(), &wake, 1) < 0 && errno == EINTR) {
        }
        FReader.join();

        EncoderExit exit;
        const bool exitedNormally = FStatusKnown && WIFEXITED(FStatus);
        exit.exitCode = exitedNormally ? WEXITSTATUS(FStatus) : -1;
        exit.clean = exitedNormally && exit.exitCode == 0 && !endedEarly;
        exit.lastErrorLine = FLines.lastLine();
        return exit;
    }

private:
    // True once the encoder has exited and been waited for; the status is kept.
    bool reap()
    {
        std::lock_guard lock(FStateMutex);
        if (FReaped)
            return true;
        int status = 0;
        pid_t result;
        do
            result = ::waitpid(FPid, &status, WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == FPid) {
            FStatus = status;
            FStatusKnown = true;
        }
        // ECHILD: someone else collected it (a SIGCHLD set to SIG_IGN does); its status is lost.
        FReaped = result == FPid || (result < 0 && errno == ECHILD);
        return FReaped;
    }

    void waitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + ExitGracePeriod;
        auto pause = std::chrono::milliseconds(1);
        while (!reap()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                killGroup(FPid);
                std::lock_guard lock(FStateMutex);
                int status = 0;
                pid_t result;
                do
                    result = ::waitpid(FPid, &status, 0);
                while (result < 0 && errno == EINTR);
                FStatus = status;
                FStatusKnown = result == FPid;
                FReaped = true;
                return;
            }
            if (!waitForExitSignal(FPid, deadline)) {
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(50));
            }
        }
    }

    void readErrors()
    {
        char buffer[4096];
        pollfd sources[2] = {{FErrors.get(), POLLIN, 0}, {FWakeRead.get(), POLLIN, 0}};
        for (;;) {
            if (::poll(sources, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (sources[0].revents != 0) {
                const ssize_t got = ::read(FErrors.get(), buffer, sizeof buffer);
                if (got > 0) {
                    FLines.feed(buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                break; // end of the error output
            }
            if (sources[1].revents != 0) {
                // The encoder has exited. Take what it left in the pipe, without waiting for a
                // helper of its that may still hold the pipe open.
                ::fcntl(FErrors.get(), F_SETFL, O_NONBLOCK);
                ssize_t got;
                while ((got = ::read(FErrors.get(), buffer, sizeof buffer)) > 0 ||
                       (got < 0 && errno == EINTR)) {
                    if (got > 0)
                        FLines.feed(buffer, static_cast<std::size_t>(got));
                }
                break;
            }
        }
        FLines.finish();
    }

    const pid_t FPid;
    UniqueFd FInput;
    UniqueFd FErrors;
    UniqueFd FWakeRead;
    UniqueFd FWakeWrite;
    ErrorLineCollector FLines; // touched by the reader thread until it is joined
    std::mutex FStateMutex;
    bool FReaped = false;
    bool FStatusKnown = false;
    int FStatus = 0;
    std::atomic<bool> FInputLost = false;
    bool FFinished = false;
    std::thread FReader; // last: starts once everything it uses exists
};

class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

std::unique_ptr<EncoderProcess> startEncoderProcess(const std::string& commandLine, EncoderStartError& error)
{
    std::vector<std::string> arguments = splitWindowsCommandLine(commandLine);
    const std::filesystem::path program =
        arguments.empty() ? std::filesystem::path() : findProgram(arguments.front(), programSearchFolders());
    if (program.empty()) {
        error = EncoderStartError::ProgramNotFound;
        return nullptr;
    }
    error = EncoderStartError::CannotStart;
    UniqueFd inputRead, inputWrite, errorRead, errorWrite, wakeRead, wakeWrite;
    if (!makePipe(inputRead, inputWrite) || !makePipe(errorRead, errorWrite) ||
        !makePipe(wakeRead, wakeWrite))
        return nullptr;

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, errorWrite.get(), STDERR_FILENO);
    // Nothing else of ours leaks into the encoder, whoever opened it without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // A group of its own: Ctrl-C in a terminal reaches only us, and we end the encoder ourselves.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return nullptr;
    inputRead.reset();
    errorWrite.reset();
    ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);

    try {
        auto process = std::make_unique<PosixEncoderProcess>(pid, std::move(inputWrite), std::move(errorRead),
                                                             std::move(wakeRead), std::move(wakeWrite));
        error = EncoderStartError::None;
        return process;
    } catch (const std::exception&) {
        killGroup(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
}
