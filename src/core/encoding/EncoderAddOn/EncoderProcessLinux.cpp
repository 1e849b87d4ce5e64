#include "encoding/EncoderAddOn/EncoderProcess.h"

#include "encoding/EncoderAddOn/ErrorLineCollector.h"
#include "encoding/EncoderAddOn/ProgramLookup.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// How long an encoder may take to exit after it has read all of its input before it is killed
// (LAME only has to flush its last frames; a program that ignores the end of its input must not
// hang us), and how long it may go without reading while input is left.
constexpr auto ExitGracePeriod = std::chrono::seconds(5);
constexpr auto ExitWaitSlice = std::chrono::milliseconds(50);
// How long a blocked write waits before it checks whether the encoder is still there; an abort
// wakes it at once anyway.
constexpr int WriteSliceMilliseconds = 100;
// The encoder's input pipe is enlarged to this (the system's default is 64 KiB), so that it holds
// several seconds of audio and needs refilling only now and then.
constexpr int PipeBytes = 1 << 20;
// Below this the pipe is too small to sleep on (see waitForRoom).
constexpr int LargePipeBytes = 512 << 10;
constexpr int DrainSleepMilliseconds = 5;
// How often finish() looks whether the encoder has read the rest of its input.
constexpr int DrainPollMilliseconds = 20;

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
    PosixEncoderProcess(pid_t pid, UniqueFd input, UniqueFd errors, UniqueFd wakeRead, UniqueFd wakeWrite,
                        UniqueFd abortRead, UniqueFd abortWrite)
        : FPid(pid), FInput(std::move(input)), FErrors(std::move(errors)), FWakeRead(std::move(wakeRead)),
          FWakeWrite(std::move(wakeWrite)), FAbortRead(std::move(abortRead)),
          FAbortWrite(std::move(abortWrite)), FReader([this] { readErrors(); })
    {
        // Best effort: a system limit below it leaves the pipe as it is.
        ::fcntl(FInput.get(), F_SETPIPE_SZ, PipeBytes);
        FPipeCapacity = std::max(::fcntl(FInput.get(), F_GETPIPE_SZ), 0);
    }

    ~PosixEncoderProcess() override
    {
        if (!FFinished)
            finish();
    }

    bool write(const void* data, std::size_t length) override
    {
        if (FInputLost || FAborted || FInput.get() < 0)
            return false;
        auto* next = static_cast<const char*>(data);
        std::size_t left = length;
        BrokenPipeSignalGuard guard;
        while (left > 0 && !FAborted) {
            const ssize_t written = ::write(FInput.get(), next, left);
            if (written > 0) {
                next += written;
                left -= static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && errno == EAGAIN) {
                // Short slices that also watch for an abort; a pipe nobody drains any more (the
                // encoder exited, a helper of its holds the pipe open) would block forever.
                pollfd wait[2] = {{FInput.get(), POLLOUT, 0}, {FAbortRead.get(), POLLIN, 0}};
                if (::poll(wait, 2, WriteSliceMilliseconds) == 0 && reap())
                    break;
                waitForRoom();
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

    bool isRunning() override { return !FInputLost && !FAborted && !reap(); }

    void abort() override
    {
        std::lock_guard lock(FStateMutex);
        FAborted = true;
        // Never once reaped: the process id may already belong to someone else.
        if (!FReaped)
            killGroup(FPid);
        const char wake = 0;
        while (::write(FAbortWrite.get(), &wake, 1) < 0 && errno == EINTR) {
        }
    }

    void hurry() override
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(HurriedExitMilliseconds);
        FHurriedUntil.store(deadline.time_since_epoch().count());
    }

    EncoderExit finish() override
    {
        FFinished = true;
        // An encoder that ended before its input was closed did not encode everything.
        bool endedEarly = reap() || FInputLost || FAborted || inputClosedByEncoder();
        bool leftUnread = FInputLost || (endedEarly && unreadInput() > 0);
        if (!endedEarly && !waitUntilInputRead()) {
            endedEarly = true;
            leftUnread = !FAborted;
        }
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
        exit.ignoredEnd = FIgnoredEnd && !endedEarly;
        // An error status or a crash of its own says more than the audio it left.
        const bool failedByItself =
            (exitedNormally && exit.exitCode != 0) || (!exitedNormally && !FKilledByUs);
        exit.stoppedReading = leftUnread && !FAborted && !failedByItself;
        return exit;
    }

private:
    // A full pipe becomes writable again as soon as the encoder has taken one page of it; writing
    // that page and sleeping again would cost a pair of context switches per 4 KiB. A large pipe
    // is therefore left to drain to half before it is filled again, in short sleeps that an abort
    // cuts short. The encoder never runs dry meanwhile: the other half lasts it far longer.
    void waitForRoom()
    {
        if (FPipeCapacity < LargePipeBytes)
            return;
        int queued = 0;
        while (!FAborted && ::ioctl(FInput.get(), FIONREAD, &queued) == 0 && queued > FPipeCapacity / 2 &&
               !reap()) {
            // The pipe reports an error once nobody can read it any more (the encoder closed its
            // input): the next write says so.
            pollfd wait[2] = {{FInput.get(), 0, 0}, {FAbortRead.get(), POLLIN, 0}};
            if (::poll(wait, 2, DrainSleepMilliseconds) > 0 && (wait[0].revents & POLLERR) != 0)
                return;
        }
    }

    // Bytes written into the encoder's input that it has not read yet; 0 when unknown.
    int unreadInput() const
    {
        int queued = 0;
        if (FInput.get() < 0 || ::ioctl(FInput.get(), FIONREAD, &queued) != 0)
            return 0;
        return queued;
    }

    // The grace for the encoder's exit starts once it has read its whole input, which a slow
    // encoder may take long to do: until then it is waited for as long as it keeps reading. False
    // when it stopped reading with input left: it exited or closed its input (reaped or seen
    // here), or read nothing for ExitGracePeriod (killed, as ignoring the end would be). True once
    // everything was read, and also when abort() or hurry() cut the wait short (finish() ends the
    // encoder then).
    bool waitUntilInputRead()
    {
        int lastQueued = -1;
        auto lastRead = std::chrono::steady_clock::now();
        for (;;) {
            const int queued = unreadInput();
            if (queued == 0 || FAborted)
                return true;
            if (reap() || inputClosedByEncoder())
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (queued != lastQueued) {
                lastQueued = queued;
                lastRead = now;
            }
            const auto graceEnd = lastRead + ExitGracePeriod;
            const auto deadline = exitDeadline(graceEnd);
            if (now >= deadline) {
                if (deadline != graceEnd)
                    return true;
                std::lock_guard lock(FStateMutex);
                if (!FReaped) {
                    FKilledByUs = true;
                    killGroup(FPid);
                }
                return false;
            }
            pollfd aborted{FAbortRead.get(), POLLIN, 0};
            ::poll(&aborted, 1, DrainPollMilliseconds);
        }
    }

    // The encoder closed its end of the pipe before we closed ours: it did not wait for the end of
    // its input. (A short input fits in the pipe whole, so no write has seen that.)
    bool inputClosedByEncoder()
    {
        if (FInput.get() < 0)
            return false;
        pollfd input{FInput.get(), 0, 0};
        return ::poll(&input, 1, 0) == 1 && (input.revents & POLLERR) != 0;
    }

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

    // The end of the grace period, or sooner once hurry() was called.
    std::chrono::steady_clock::time_point exitDeadline(std::chrono::steady_clock::time_point graceEnd) const
    {
        const auto hurried = FHurriedUntil.load();
        if (hurried == 0)
            return graceEnd;
        return std::min(graceEnd,
                        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(hurried)));
    }

    void waitForExit()
    {
        const auto graceEnd = std::chrono::steady_clock::now() + ExitGracePeriod;
        auto pause = std::chrono::milliseconds(1);
        while (!reap()) {
            // In slices, so that a hurry() from another thread is seen soon.
            const auto deadline = exitDeadline(graceEnd);
            if (std::chrono::steady_clock::now() >= deadline) {
                FIgnoredEnd = deadline == graceEnd;
                std::lock_guard lock(FStateMutex);
                FKilledByUs = true;
                killGroup(FPid);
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
            const auto slice = std::min(deadline, std::chrono::steady_clock::now() + ExitWaitSlice);
            if (!waitForExitSignal(FPid, slice)) {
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
    // Readable once abort() was called; wakes a write waiting for room in the pipe.
    UniqueFd FAbortRead;
    UniqueFd FAbortWrite;
    ErrorLineCollector FLines; // touched by the reader thread until it is joined
    std::mutex FStateMutex;
    bool FReaped = false;
    bool FStatusKnown = false;
    int FStatus = 0;
    std::atomic<bool> FInputLost = false;
    std::atomic<bool> FAborted = false;
    // steady_clock ticks of the hurried deadline; 0 while not hurried.
    std::atomic<std::chrono::steady_clock::rep> FHurriedUntil = 0;
    bool FIgnoredEnd = false;
    bool FKilledByUs = false; // ended for ignoring the end of its input or for not reading it
    int FPipeCapacity = 0;
    bool FFinished = false;
    std::thread FReader; // last: starts once everything it uses exists
};

// A descriptor numbered above the standard three, which the child's dup2 calls must not clobber
// (a program started with its standard input closed gets a pipe as descriptor 0).
bool moveAboveStandardDescriptors(UniqueFd& fd)
{
    if (fd.get() > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    fd.reset(moved);
    return true;
}

// Starts program with input as its standard input, the null device as its standard output and
// errors as its error output, and output (unless -1) under its own number, in a process group of
// its own (Ctrl-C in a terminal reaches only us,
// and we end the encoder ourselves), with no other descriptor of ours (another encoder's pipe
// would never see its end) and no blocked signal. Unlike posix_spawn it also asks the kernel to
// kill the encoder when the thread that started it ends, the whole program included (a SIGKILL,
// a crash): no encoder outlives us. Between fork and exec only async-signal-safe calls are made.
// Returns the process id, or -1 with errno set.
pid_t spawnEncoder(const char* program, char* const argv[], char* const envp[], int input, int errors,
                   int nullOutput, int output)
{
    UniqueFd execErrorRead, execErrorWrite;
    if (!makePipe(execErrorRead, execErrorWrite))
        return -1;
    const pid_t parent = ::getpid();
    const long openMax = std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 65536L);
    // No handler of ours may run in the child before exec: signals stay blocked until then.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action; // filled in by the query
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
                action.sa_handler != SIG_IGN) {
                action.sa_handler = SIG_DFL;
                action.sa_flags = 0;
                ::sigaction(signal, &action, nullptr);
            }
        }
        int failure = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent || ::setpgid(0, 0) != 0 ||
            ::dup2(input, STDIN_FILENO) < 0 || ::dup2(nullOutput, STDOUT_FILENO) < 0 ||
            ::dup2(errors, STDERR_FILENO) < 0)
            failure = errno;
        if (failure == 0) {
            // Every other descriptor closes at exec, the exec error pipe included.
            if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
                for (int fd = STDERR_FILENO + 1; fd < openMax; ++fd)
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            if (output > STDERR_FILENO && ::fcntl(output, F_SETFD, 0) != 0)
                failure = errno;
        }
        if (failure == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(program, argv, envp);
            failure = errno;
        }
        while (::write(execErrorWrite.get(), &failure, sizeof failure) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        errno = forkError;
        return -1;
    }
    execErrorWrite.reset();
    // Nothing arrives when exec succeeded: the pipe closed with it.
    int failure = 0;
    ssize_t got;
    while ((got = ::read(execErrorRead.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = failure;
        return -1;
    }
    return pid;
}

// The encoder's environment: ours, with a UTF-8 locale. The encoder reads its arguments (the tag
// texts) in its own locale, and under the C locale, which services and CI often run with, it
// turns everything beyond ASCII into question marks or nothing. Our arguments are always UTF-8,
// whatever our own locale, so LC_ALL overrides every other locale setting. C.UTF-8 is built into
// the C library on current systems.
std::vector<std::string> encoderEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.emplace_back(*variable);
    }
    variables.emplace_back("LC_ALL=C.UTF-8");
    return variables;
}

} // namespace

std::unique_ptr<EncoderProcess> startEncoderProcess(const std::vector<std::string>& arguments, int output,
                                                    EncoderStartFailure& failure)
{
    const std::filesystem::path program =
        arguments.empty() ? std::filesystem::path() : findProgram(arguments.front(), programSearchFolders());
    if (program.empty()) {
        failure = {EncoderStartError::ProgramNotFound, ENOENT};
        return nullptr;
    }
    // Every failure below keeps the system's reason: too many open files, too long an argument
    // list, no permission to run the program are not "not found".
    const auto cannotStart = [&failure] {
        failure = {EncoderStartError::CannotStart, errno};
        return nullptr;
    };
    // The encoder finds output under its number, which its standard descriptors must not take.
    if (output >= 0 && output <= STDERR_FILENO) {
        errno = EBADF;
        return cannotStart();
    }
    UniqueFd inputRead, inputWrite, errorRead, errorWrite, wakeRead, wakeWrite;
    if (!makePipe(inputRead, inputWrite) || !makePipe(errorRead, errorWrite) ||
        !makePipe(wakeRead, wakeWrite))
        return cannotStart();

    UniqueFd nullOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nullOutput.get() < 0 || !moveAboveStandardDescriptors(inputRead) ||
        !moveAboveStandardDescriptors(errorWrite) || !moveAboveStandardDescriptors(nullOutput))
        return cannotStart();
    UniqueFd abortRead, abortWrite;
    if (!makePipe(abortRead, abortWrite))
        return cannotStart();
    ::fcntl(abortWrite.get(), F_SETFL, O_NONBLOCK);

    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = encoderEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t pid = spawnEncoder(program.c_str(), argv.data(), envp.data(), inputRead.get(),
                                   errorWrite.get(), nullOutput.get(), output);
    if (pid < 0)
        return cannotStart();
    inputRead.reset();
    errorWrite.reset();
    ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);

    try {
        auto process = std::make_unique<PosixEncoderProcess>(pid, std::move(inputWrite), std::move(errorRead),
                                                             std::move(wakeRead), std::move(wakeWrite),
                                                             std::move(abortRead), std::move(abortWrite));
        failure = {};
        return process;
    } catch (const std::exception& exception) {
        killGroup(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        // The error reader's thread could not be made (a limit of threads), or no memory.
        const auto* systemError = dynamic_cast<const std::system_error*>(&exception);
        errno = systemError != nullptr ? systemError->code().value() : ENOMEM;
        return cannotStart();
    }
}
