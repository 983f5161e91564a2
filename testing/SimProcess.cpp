/*
 * Runs lumiora-sim as a child process over three pipes, either to its end in one call or as a live
 * object that trades lines with it. Both ways start in spawn(), which puts the child in its own
 * process group so that one kill reaches whatever it started there. A live object collects stderr
 * on a thread of its own, under _logMutex, while stdout is read only when the caller asks for a
 * line or waits. Stdout bytes gather in _pending until readLine() cuts a line off, and wait()
 * keeps filling it too. Exit statuses from both ways go through decodeStatus().
 */
#include <testing/SimProcess.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using FileDescriptor = DeviceRoot::FileDescriptor;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLogDrainTimeout{2};

// Holds this process's ends of the pipes: input is written, output and error are read. A default
// Child, with pid -1, is how spawn() reports failure.
struct Child {
    int pid = -1;
    FileDescriptor input;
    FileDescriptor output;
    FileDescriptor error;
};

// Starts lumiora-sim in its own process group with three pipes; pid -1 on failure.
Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these descriptors out of other programs the process starts; a stray copy of
    // a write end would hold back the end of file. The copies dup2 makes on 0, 1 and 2 do not
    // carry the flag, so they survive execve.
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return {};
    }
    // Everything the child needs is built before fork: other threads may hold malloc's lock.
    std::string program = SimProcess::executable().string();
    std::vector<std::string> argvStorage = {program};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once argvStorage is complete, since growing the vector could move
    // the strings and leave them dangling. The environment below is built in the same two steps.
    for (std::string& argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStorage;
    for (char** entry = environ; entry && *entry; ++entry)
        envStorage.emplace_back(*entry);
    envStorage.insert(envStorage.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& entry : envStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // setpgid is called on both sides of the fork, so the group exists before anyone signals -pid,
    // whichever process runs first. SIGPIPE goes back to its default in the child because an
    // ignored signal stays ignored across execve. If execve fails the parent still gets a valid
    // pid, and the failure shows later as exit status 127.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
            ::dup2(err[1], STDERR_FILENO) < 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        for (int fd : {in[1], out[0], err[0]})
            ::close(fd);
        return {};
    }
    // Both sides of the relay keep a process group of their own until they end.
    ::setpgid(pid, pid);
    return {pid, FileDescriptor(in[1]), FileDescriptor(out[0]), FileDescriptor(err[0])};
}

// A normal exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
int decodeStatus(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Clamped at 0 because a negative timeout makes poll wait for ever: 250 ms before the deadline
// gives 250, 40 ms after it gives 0.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

} // namespace

std::filesystem::path SimProcess::executable() {
    return LUMSIM_EXECUTABLE;
}

// Output and error are polled together, so a child that fills one pipe while the other stays
// silent is still drained. The loop ends when both have closed, and only then is the exit status
// collected.
SimResult SimProcess::run(const std::vector<std::string>& arguments, const std::string& input,
                          std::chrono::milliseconds timeout) {
    // This test process must survive lumiora-sim closing its stdin early.
    std::signal(SIGPIPE, SIG_IGN);
    SimResult result;
    Child child = spawn(arguments, {});
    if (child.pid < 0) {
        result.err = std::string("cannot spawn lumiora-sim: ") + std::strerror(errno);
        return result;
    }
    auto deadline = Clock::now() + timeout;
    size_t written = 0;
    // With nothing to send, the child must see end of file at once.
    if (input.empty()) child.input.reset();
    char chunk[65536];
    while (child.output || child.error) {
        pollfd fds[3];
        nfds_t count = 0;
        // A null sink marks the slot of the input pipe. Slots are packed, so indexes shift as
        // pipes close: output is slot 1 while input is open and slot 0 afterwards.
        std::string* sinks[3] = {nullptr, nullptr, nullptr};
        FileDescriptor* owners[3];
        if (child.input) {
            owners[count] = &child.input;
            fds[count++] = {child.input.get(), POLLOUT, 0};
        }
        if (child.output) {
            owners[count] = &child.output;
            sinks[count] = &result.out;
            fds[count++] = {child.output.get(), POLLIN, 0};
        }
        if (child.error) {
            owners[count] = &child.error;
            sinks[count] = &result.err;
            fds[count++] = {child.error.get(), POLLIN, 0};
        }
        int ready = ::poll(fds, count, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the deadline passed; a failed poll ends the run the same way. What was read
        // so far stays in the result, with the note added to err.
        if (ready <= 0) {
            ::kill(-child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
            result.exitCode = -1;
            result.err += "\n[killed after the timeout]";
            return result;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Every non-zero event is acted on, not just POLLIN: a closed pipe may report only
            // POLLHUP, and the read that then returns 0 is what resets the descriptor and lets the
            // loop end.
            if (fds[i].revents == 0) continue;
            if (!sinks[i]) {
                ssize_t n = ::write(fds[i].fd, input.data() + written, input.size() - written);
                if (n > 0) written += size_t(n);
                // Closed after the last byte, which gives the child its end of file, or on an
                // error such as EPIPE when the child has stopped reading.
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                    owners[i]->reset();
                continue;
            }
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0)
                sinks[i]->append(chunk, size_t(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                owners[i]->reset();
        }
    }
    // Still open when the child closed both outputs before taking all its input; it is closed
    // before waiting so that the child is not left expecting more.
    child.input.reset();
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR)
        continue;
    result.exitCode = decodeStatus(status);
    return result;
}

SimResult SimProcess::install(const std::filesystem::path& root,
                              const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"install", "--root", root.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run(arguments);
}

std::unique_ptr<SimProcess> SimProcess::launch(const std::filesystem::path& root,
                                               const std::string& host,
                                               const std::vector<std::string>& environment) {
    std::signal(SIGPIPE, SIG_IGN);
    Child child = spawn({"launch", "--root", root.string(), host}, environment);
    if (child.pid < 0) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<SimProcess>(new SimProcess(
        child.pid, std::move(child.input), std::move(child.output), std::move(child.error)));
}

std::unique_ptr<SimProcess> SimProcess::boot(const std::filesystem::path& root,
                                             const std::vector<std::string>& environment,
                                             const std::vector<std::string>& options) {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments{"boot", "--root", root.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Child child = spawn(arguments, environment);
    if (child.pid < 0) return nullptr;
    return std::unique_ptr<SimProcess>(new SimProcess(
        child.pid, std::move(child.input), std::move(child.output), std::move(child.error)));
}

SimProcess::SimProcess(int pid, FileDescriptor input, FileDescriptor output, FileDescriptor error)
    : _pid(pid), _input(std::move(input)), _output(std::move(output)), _error(std::move(error)) {
    // Started in the body, once every member is built, because readLog() uses the mutex, the
    // condition variable and _error at once.
    _logReader = std::thread([this] { readLog(); });
}

SimProcess::~SimProcess() {
    // A status already stored means wait() has reaped the process, and a pid can be reaped only
    // once.
    if (!_exitStatus) {
        ::kill(-_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    // The host may outlive lumiora-sim when it was killed; the group kill ends it too, and
    // only then does the log pipe close.
    ::kill(-_pid, SIGKILL);
    if (_logReader.joinable()) _logReader.join();
}

void SimProcess::readLog() {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(_error.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Taken after the blocking read, so log() and waitForLog() are not held up while the host
        // is silent. End of file and a read error both mark the log as ended, and waiters are
        // woken then too.
        std::lock_guard lock(_logMutex);
        if (n <= 0) {
            _logEnded = true;
            _logChanged.notify_all();
            return;
        }
        _log.append(chunk, size_t(n));
        _logChanged.notify_all();
    }
}

std::string SimProcess::log() const {
    std::lock_guard lock(_logMutex);
    return _log;
}

bool SimProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_logMutex);
    // The end of the log also stops the wait, so the text is looked for once more to tell the two
    // apart. The search covers the log from its start: a text written before the call matches at
    // once.
    return _logChanged.wait_for(lock, timeout, [&] {
        return _log.find(text) != std::string::npos || _logEnded;
    }) && _log.find(text) != std::string::npos;
}

bool SimProcess::send(const std::string& line) {
    if (!_input) return false;
    std::string data = line + "\n";
    const char* p = data.data();
    size_t left = data.size();
    // A pipe may take only part of the data, so the rest is sent from where it stopped. On an
    // error the input is closed for good, and later calls return false at once.
    while (left > 0) {
        ssize_t n = ::write(_input.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            _input.reset();
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool SimProcess::fill(std::chrono::milliseconds timeout) {
    if (_outputEnded) return false;
    pollfd fd = {_output.get(), POLLIN, 0};
    int ready = ::poll(&fd, 1, int(timeout.count()));
    // True means only that the output has not ended, not that bytes came; callers look in _pending
    // and keep their own deadline.
    if (ready <= 0) return true;
    char chunk[65536];
    ssize_t n = ::read(_output.get(), chunk, sizeof chunk);
    if (n > 0) {
        _pending.append(chunk, size_t(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    _outputEnded = true;
    return false;
}

std::optional<std::string> SimProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered text is looked at before the clock, so a line already in _pending is returned
        // even with a zero timeout. From "a\nb" this returns "a" and leaves "b".
        size_t end = _pending.find('\n');
        if (end != std::string::npos) {
            _lastLine = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            return _lastLine;
        }
        if (_outputEnded || Clock::now() >= deadline) break;
        fill(std::chrono::milliseconds(remainingMs(deadline)));
    }
    // Once the output has ended no newline can follow, so the remaining "b" counts as a last line.
    if (_outputEnded && !_pending.empty()) {
        _lastLine = std::exchange(_pending, std::string());
        return _lastLine;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> SimProcess::request(const nlohmann::json& command,
                                                  std::chrono::milliseconds timeout) {
    if (!send(command.dump())) return std::nullopt;
    // Answers are matched to commands by order alone: the next unread line is taken as this one's,
    // so answers to earlier send() calls must be read first.
    auto line = readLine(timeout);
    if (!line) return std::nullopt;
    // The false turns exceptions off; text that is not JSON then comes back as a discarded value.
    nlohmann::json answer = nlohmann::json::parse(*line, nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return answer;
}

void SimProcess::closeInput() {
    _input.reset();
}

// Polls with WNOHANG between short fills of at most 10 ms, because an exit does not itself wake a
// poll on a pipe that a surviving host keeps open. The status is cached, so later calls return it
// without waiting on a pid that is already reaped.
std::optional<int> SimProcess::wait(std::chrono::milliseconds timeout) {
    if (_exitStatus) return _exitStatus;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            _exitStatus = decodeStatus(status);
            // Collect what the host wrote before it went.
            pollfd fd = {_output.get(), POLLIN, 0};
            // A zero timeout takes what is already in the pipe without waiting for a host that
            // still holds it open.
            while (!_outputEnded && ::poll(&fd, 1, 0) > 0)
                fill(std::chrono::milliseconds(0));
            // And what it wrote on stderr, which the log thread may not have read yet. A host
            // that outlived it keeps the pipe open: give up on the end after a while.
            std::unique_lock lock(_logMutex);
            _logChanged.wait_for(lock, kLogDrainTimeout, [&] { return _logEnded; });
            return _exitStatus;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        // Checked after waitpid, so a zero timeout still notices a process that has already ended.
        if (Clock::now() >= deadline) return std::nullopt;
        // Keep draining the output so that a chatty host never blocks on a full pipe.
        fill(std::chrono::milliseconds(std::min(10, remainingMs(deadline))));
    }
}

std::optional<int> SimProcess::quit(std::chrono::milliseconds timeout) {
    closeInput();
    return wait(timeout);
}

} // namespace testsupport
