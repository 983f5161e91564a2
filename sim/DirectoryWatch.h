#pragma once

#include <Foundation/FileDescriptor.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace lumsim {

// Calls `changed` on its own thread when files in the watched directories are written, renamed
// into place or removed (inotify), so that a page shows a change that no command of its own
// made (a `defaults write` from a terminal, a file copied in). Changes that come within
// kSettleTime of each other give one call. A directory that does not exist is not watched.
// The call runs on the watch's thread and must not destroy the watch.
class DirectoryWatch {
public:
    static constexpr std::chrono::milliseconds kSettleTime{50};

    DirectoryWatch(const std::vector<std::filesystem::path>& directories,
                   std::function<void()> changed);
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;
    // Stops the thread; a call in progress finishes first.
    ~DirectoryWatch();

private:
    using FileDescriptor = foundation::FileDescriptor;

    void run();

    std::function<void()> _changed;
    FileDescriptor _inotify;
    FileDescriptor _stop;
    std::thread _thread;
};

} // namespace lumsim
