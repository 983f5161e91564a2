/*
 * Bounds waits in two ways: by forking a child that can be killed, and by polling a predicate in
 * the calling process. Both use the steady clock, so setting the wall clock does not move a
 * deadline.
 */
#include <testing/Deadline.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

int runWithinDeadline(const std::function<bool()>& body, std::chrono::milliseconds deadline) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    if (child == 0) ::_exit(body() ? 0 : 1);
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (predicate()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // With 20 ms left and an interval of 50, this sleeps 20, then asks once more.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(interval, end - now));
    }
}

} // namespace testsupport
