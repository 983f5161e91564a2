/*
 * Turns inotify events into callbacks: one thread sleeps in poll on the inotify descriptor and an
 * eventfd, and reads events only to empty the queue, without looking at what they say. The
 * destructor writes to the eventfd, which ends either poll, and then joins the thread.
 */
#include "DirectoryWatch.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumsim {

DirectoryWatch::DirectoryWatch(const std::vector<std::filesystem::path>& directories,
                               std::function<void()> changed)
    : _changed(std::move(changed)), _inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      _stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!_inotify || !_stop) return;
    for (const std::filesystem::path& directory : directories)
        ::inotify_add_watch(_inotify.get(), directory.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
    _thread = std::thread([this] { run(); });
}

DirectoryWatch::~DirectoryWatch() {
    if (!_thread.joinable()) return;
    const uint64_t one = 1;
    // run() never reads the eventfd, so a stop written while _changed() runs still ends the next
    // poll.
    while (::write(_stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    _thread.join();
}

void DirectoryWatch::run() {
    alignas(inotify_event) char events[4096];
    const auto drain = [&] {
        while (::read(_inotify.get(), events, sizeof events) > 0) {
        }
    };
    for (;;) {
        pollfd fds[2] = {{_inotify.get(), POLLIN, 0}, {_stop.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        drain();
        // A burst of changes (a write, then its rename into place) settles into one call.
        pollfd quiet[2] = {{_inotify.get(), POLLIN, 0}, {_stop.get(), POLLIN, 0}};
        // Each event restarts the 50 ms wait: changes at 0, 30 and 70 ms give one call at about
        // 120 ms.
        while (::poll(quiet, 2, int(kSettleTime.count())) > 0) {
            if (quiet[1].revents) return;
            drain();
        }
        _changed();
    }
}

} // namespace lumsim
