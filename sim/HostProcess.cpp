#include "HostProcess.h"

#include "DeviceEnvironment.h"
#include "SimError.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumsim {

namespace {

struct Pipe {
    HostProcess::FileDescriptor read;
    HostProcess::FileDescriptor write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make a pipe: ") + std::strerror(errno));
    return {HostProcess::FileDescriptor(fds[0]), HostProcess::FileDescriptor(fds[1])};
}

// "A=b=c" gives "A": only the first '=' separates the name from the value.
std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::atomic<bool> gUsePidDescriptors{true};
// The SIGCHLD pipe: [0] is read by the session, [1] written by the handler. -1 until needed.
int gChildSignals[2] = {-1, -1};

void noteChildSignal(int) {
    const int saved = errno;
    const char byte = 0;
    (void)!::write(gChildSignals[1], &byte, 1);
    errno = saved;
}

// Installs the SIGCHLD handler once, before the first child it must see is started.
void watchChildSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(gChildSignals, O_CLOEXEC | O_NONBLOCK) != 0)
            throw SimError(std::string("cannot make a pipe: ") + std::strerror(errno));
        struct sigaction action {};
        action.sa_handler = noteChildSignal;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, nullptr);
    });
}

// A pidfd for `pid`, or an empty descriptor where the kernel has none.
HostProcess::FileDescriptor openPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return HostProcess::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return HostProcess::FileDescriptor();
#endif
}

// Whether this kernel gives pidfds (asked once, of this process itself).
bool havePidDescriptors() {
    static const bool have = openPidDescriptor(::getpid()).get() >= 0;
    return have;
}

} // namespace

std::string HostExit::describe() const {
    if (!signaled) return "exited with status " + std::to_string(code);
    const char* name = ::strsignal(code);
    return "killed by signal " + std::to_string(code) +
           (name ? std::string(" (") + name + ")" : "");
}

// Expects the status of a process that has ended; both waitpid calls here pass no flag that would
// report stopped ones.
HostExit HostExit::fromWaitStatus(int status) {
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

HostProcess HostProcess::start(const std::filesystem::path& root, const std::string& devicePath,
                               const UIScreenProfile& screen,
                               const std::vector<std::string>& environment) {
    std::filesystem::path hostFile = root / std::filesystem::path(devicePath).relative_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostFile, error) || ::access(hostFile.c_str(), X_OK) != 0)
        throw SimError("no host at " + hostFile.string() +
                           " (build it, then run lumiora-sim install again)",
                       SimError::kUsage);

    // Everything the child needs is built before fork.
    DeviceEnvironment device(root, screen);
    std::vector<std::string> entries;
    for (const std::string& entry : device.entries()) {
        bool replaced = false;
        for (const std::string& extra : environment)
            replaced = replaced || nameOf(extra) == nameOf(entry);
        if (!replaced) entries.push_back(entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = devicePath;
    char* argv[] = {argv0.data(), nullptr};

    Pipe toHost = makePipe();
    Pipe fromHost = makePipe();
    // Closed by a successful exec; otherwise the child writes errno into it.
    Pipe execStatus = makePipe();

    const bool byPid = gUsePidDescriptors && havePidDescriptors();
    if (!byPid) watchChildSignals();
    const pid_t session = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) throw SimError(std::string("cannot start the host: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        // A host ends with the thread that started it, even when that is killed: no SpringBoard
        // is left running on its own, holding the session's pipes. Had the session already gone
        // before the request took, the host is an orphan at once and ends itself.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != session) ::_exit(127);
        if (::dup2(toHost.read.get(), STDIN_FILENO) < 0 ||
            ::dup2(fromHost.write.get(), STDOUT_FILENO) < 0) {
            int code = errno;
            (void)!::write(execStatus.write.get(), &code, sizeof code);
            ::_exit(127);
        }
        ::signal(SIGPIPE, SIG_DFL);
        // A host starts with no signal blocked, whatever the thread that started it blocks (the
        // server takes SIGINT and SIGTERM in one thread of its own): a mask survives exec.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(hostFile.c_str(), argv, envp.data());
        int code = errno;
        (void)!::write(execStatus.write.get(), &code, sizeof code);
        ::_exit(127);
    }
    toHost.read.reset();
    fromHost.write.reset();
    execStatus.write.reset();

    HostProcess host;
    host._pid = pid;
    host._devicePath = devicePath;
    host._input = std::move(toHost.write);
    host._output = std::move(fromHost.read);
    if (byPid) host._pidDescriptor = openPidDescriptor(pid);

    int code = 0;
    ssize_t got;
    do {
        got = ::read(execStatus.read.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof code) {
        host.wait();
        throw SimError("cannot start " + hostFile.string() + ": " + std::strerror(code));
    }
    return host;
}

HostProcess::HostProcess(HostProcess&& other) noexcept
    : _pid(std::exchange(other._pid, -1)), _devicePath(std::move(other._devicePath)),
      _input(std::move(other._input)), _output(std::move(other._output)),
      _pidDescriptor(std::move(other._pidDescriptor)),
      _exit(std::exchange(other._exit, std::nullopt)) {}

HostProcess& HostProcess::operator=(HostProcess&& other) noexcept {
    if (this != &other) {
        if (_pid > 0 && !_exit) {
            ::kill(_pid, SIGKILL);
            wait();
        }
        _pid = std::exchange(other._pid, -1);
        _devicePath = std::move(other._devicePath);
        _input = std::move(other._input);
        _output = std::move(other._output);
        _pidDescriptor = std::move(other._pidDescriptor);
        _exit = std::exchange(other._exit, std::nullopt);
    }
    return *this;
}

HostProcess::~HostProcess() {
    // SIGKILL cannot be caught or ignored, so the blocking wait does not depend on the host's
    // cooperation.
    if (_pid > 0 && !_exit) {
        ::kill(_pid, SIGKILL);
        wait();
    }
}

std::string HostProcess::name() const {
    return std::filesystem::path(_devicePath).filename().string();
}

std::string HostProcess::endedLine(const HostExit& exit) const {
    return name() + " (pid " + std::to_string(_pid) + ") ended: " + exit.describe();
}

HostExit HostProcess::wait() {
    if (_exit) return *_exit;
    int status = 0;
    // A signal handled meanwhile interrupts waitpid with EINTR, and the call is repeated.
    while (::waitpid(_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            // Not our child any more (reaped elsewhere): nothing more can be learnt.
            _exit = HostExit{false, 0};
            return *_exit;
        }
    }
    _exit = HostExit::fromWaitStatus(status);
    return *_exit;
}

std::optional<HostExit> HostProcess::poll() {
    if (_exit) return _exit;
    int status = 0;
    pid_t got = ::waitpid(_pid, &status, WNOHANG);
    // 0 means that the child exists and has not ended yet.
    if (got == 0) return std::nullopt;
    // wait sorts out the error: it retries after EINTR and otherwise records status 0.
    if (got < 0) return wait();
    _exit = HostExit::fromWaitStatus(status);
    return _exit;
}

void HostProcess::kill(int signal) {
    // Once reaped, the pid may be given to an unrelated process, so no signal is sent after that.
    if (_pid > 0 && !_exit) ::kill(_pid, signal);
}

int HostProcess::deathDescriptor() const {
    return _pidDescriptor ? _pidDescriptor.get() : gChildSignals[0];
}

void HostProcess::takeDeathNotices() {
    if (gChildSignals[0] < 0) return;
    char bytes[256];
    while (::read(gChildSignals[0], bytes, sizeof bytes) > 0) {
    }
}

void HostProcess::watchByPidDescriptor(bool use) {
    gUsePidDescriptors = use;
}

} // namespace lumsim
