#include <HostKit/PrivateChannel.h>

#include <HostKit/DeviceSessionLink.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

int gInput = -1;
int gOutput = -1;
// The read end of the pipe that fd 1 now is.
int gStdoutPipe = -1;
// What the relay thread uses lives as long as the process: the thread is never joined, and may
// still run while static objects are destroyed at exit.
struct Relay {
    std::string prefix;
    // Held while the relay writes to the log, so the drain at exit and the relay do not
    // interleave.
    std::mutex mutex;
    // The line in progress on fd 1. Protected by mutex.
    std::string partialLine;
};
Relay* gRelay = nullptr;

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Moves `fd` to a close-on-exec descriptor above 2 (keeping fd itself open).
int moveAbove2(int fd) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        throw std::system_error(errno, std::generic_category(), "cannot move the channel");
    return moved;
}

// Writes the complete lines of `bytes` (with what came before) to the log; holds the rest.
void relayLocked(std::string_view bytes, bool flushPartial) {
    gRelay->partialLine.append(bytes);
    std::string out;
    size_t start = 0;
    for (size_t end; (end = gRelay->partialLine.find('\n', start)) != std::string::npos;
         start = end + 1)
        out += gRelay->prefix + gRelay->partialLine.substr(start, end + 1 - start);
    gRelay->partialLine.erase(0, start);
    if (flushPartial && !gRelay->partialLine.empty()) {
        out += gRelay->prefix + gRelay->partialLine + '\n';
        gRelay->partialLine.clear();
    }
    writeAll(STDERR_FILENO, out);
}

void relayStdout() {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(gStdoutPipe, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        std::lock_guard lock(gRelay->mutex);
        if (got <= 0) {
            relayLocked({}, true);
            return;
        }
        relayLocked({chunk, static_cast<size_t>(got)}, false);
    }
}

// At exit the relay thread may not get to run again: what fd 1 still holds is written here.
void drainStdoutAtExit() {
    std::fflush(stdout);
    std::lock_guard lock(gRelay->mutex);
    const int flags = ::fcntl(gStdoutPipe, F_GETFL);
    ::fcntl(gStdoutPipe, F_SETFL, flags | O_NONBLOCK);
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(gStdoutPipe, chunk, sizeof chunk)) > 0)
        relayLocked({chunk, static_cast<size_t>(got)}, false);
    relayLocked({}, true);
}

// The child of a fork has no business on the channel: a helper a library forks must not keep it
// open after the host is gone, nor answer on it.
void closeInChild() {
    ::close(gInput);
    ::close(gOutput);
    ::close(gStdoutPipe);
    gInput = gOutput = gStdoutPipe = -1;
}

} // namespace

void PrivateChannel::take(const std::string& name) {
    if (gInput >= 0) return;
    const int input = moveAbove2(STDIN_FILENO);
    const int output = moveAbove2(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int relay[2];
    if (null < 0 || ::pipe2(relay, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot redirect fd 0 and 1");
    // Everything C and C++ buffered for fd 1 so far belongs to the channel.
    std::fflush(stdout);
    if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(relay[1], STDOUT_FILENO) < 0)
        throw std::system_error(errno, std::generic_category(), "cannot redirect fd 0 and 1");
    ::close(null);
    ::close(relay[1]);
    // A library's printf reaches the log line by line, not when a buffer fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    gInput = input;
    gOutput = output;
    gStdoutPipe = relay[0];
    gRelay = new Relay{name + "[" + std::to_string(::getpid()) + "] stdout: ", {}, {}};
    ::pthread_atfork(nullptr, nullptr, closeInChild);
    std::thread(relayStdout).detach();
    std::atexit(drainStdoutAtExit);
}

int PrivateChannel::input() {
    return gInput;
}

int PrivateChannel::output() {
    return gOutput;
}

void PrivateChannel::sendEvent(const nlohmann::json& event) {
    if (gOutput < 0) return;
    writeAll(gOutput, event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void PrivateChannel::announceLoading(const std::string& library) {
    if (!DeviceSessionLink::isInSession()) return;
    sendEvent({{"event", DeviceSessionLink::kLoadingEvent},
               {"library", library.empty() ? nlohmann::json(nullptr) : nlohmann::json(library)}});
}
