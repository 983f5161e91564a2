#pragma once

#include "ClockCatchUp.h"

#include <Foundation/DeviceRoot.h>
#include <UIKit/UIScreenProfile.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumsim {

class DeviceInstaller;
class DirectoryWatch;
class FrameStream;
class HttpServer;
class PhotoUpload;

// `lumiora-sim serve`: the device session (DeviceSession, on its own thread, spoken to through a
// pair of pipes) behind one web page on 127.0.0.1, which only that page may drive (ServeAccess).
//
//   GET  /                 the page (embedded in the binary)
//   GET  /ws               a WebSocket: the screen and the panel's state as they change
//                          (FrameStream)
//   POST /api/command      one command as JSON: touch, scroll (the wheel), home, respring,
//                          add-page, remove-page, appearance; 400 with one line for anything
//                          else or a bad argument
//   GET  /api/state        the side panel's data
//   GET  /api/wallpaper?name=N   a file of the wallpaper directory
//   GET  /screenshot.png   the current frame, as a download
//   POST /api/photo        a photo added to the library (PhotoUpload)
//
// The device's clock runs in real time (ClockCatchUp). Commands reach the session one at a
// time; after each the screen is drawn and published when it differs from the last frame.
// While the device says that something animates (a cross-fade, a page settling), the animator
// thread moves the clock on and draws a frame every kFrameInterval (or as fast as frames can be
// drawn, when slower), and stops when the animation has ended: an unchanged screen costs
// nothing and sends nothing. The panel follows the settings and wallpaper folders, whoever
// writes them.
class ServeCommand {
public:
    static constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
    static constexpr std::chrono::milliseconds kFrameInterval{33};
    // The largest wheel step the page may send, in points.
    static constexpr double kMaxScrollPoints = 10000;
    using Clock = std::chrono::steady_clock;

    struct Options {
        int port = 8080;
        bool open = false;
        size_t uploadQuotaBytes = 0;
    };

    // Installs a device in `root` with `installer` when it holds none, boots it and serves it until
    // SIGINT or SIGTERM. Prints the page's URL as the first line of stdout. Returns the exit
    // status; throws SimError when the port cannot be bound or the device cannot start.
    static int run(const DeviceInstaller& installer, const std::filesystem::path& root,
                   const Options& options);

    ServeCommand(std::filesystem::path root, UIScreenProfile screen, FrameStream& stream);
    ServeCommand(const ServeCommand&) = delete;
    ServeCommand& operator=(const ServeCommand&) = delete;
    ~ServeCommand();

private:
    // One command of the page: the clock brought up to now, the line to the session, then the
    // screen and the panel pushed. The session's answer, with "command": the number the state's
    // "commands" reaches with it.
    nlohmann::json command(const nlohmann::json& line);
    // Lines to the session and their answers, in order ({"ok":false,...} for each once the
    // session has ended). Written at once: the session goes from one to the next without waiting
    // for this thread to wake between them.
    std::vector<nlohmann::json> commandsLocked(const std::vector<nlohmann::json>& lines);
    // The line that moves the device's clock on by the real time since it was last moved.
    nlohmann::json clockLineLocked();
    // Moves the clock on and draws the screen (_animating then says whether something still
    // animates); publishes what changed since the last frame. With `before`, the clock is moved
    // on and `before` sent first, in the same write: the answer to it (else null).
    nlohmann::json pushFrameLocked(const std::optional<nlohmann::json>& before = std::nullopt);
    // Reads the panel's data and publishes it.
    void pushStateLocked();
    nlohmann::json panelState() const;
    // The animator thread: frames while something animates.
    void animate();

    void routes(HttpServer& server, PhotoUpload& photos);
    // Checks a command from the page; the one-line reason when it is refused.
    std::optional<std::string> refusal(const nlohmann::json& body) const;
    // The same for its "x" and "y": numbers within the screen.
    std::optional<std::string> pointRefusal(const nlohmann::json& body) const;

    std::filesystem::path _root;
    // Every file the page is shown is read through it, inside the device root.
    DeviceRoot::FileDescriptor _rootFd;
    UIScreenProfile _screen;
    // The last frame was wider than tall: the device is turned (read without the lock).
    std::atomic<bool> _turned{false};
    FrameStream& _stream;
    std::filesystem::path _scratch;

    int _toSession = -1;
    int _fromSession = -1;
    std::thread _sessionThread;
    std::mutex _sessionMutex;
    // Guarded by _sessionMutex, as the session is.
    std::string _pending;
    bool _sessionEnded = false;
    ClockCatchUp _clock;
    bool _animating = false;
    bool _quitting = false;
    uint64_t _commands = 0;
    // The device's light or dark, as last set: a new session starts light.
    std::string _appearance = "light";
    // The tag of the last frame drawn for the stream (0: none yet), and when it was drawn.
    uint64_t _frameTag = 0;
    Clock::time_point _lastFrame;
    std::condition_variable _motion;
    std::thread _animator;
    // The settings and wallpaper folders: the panel follows changes made outside the page.
    std::unique_ptr<DirectoryWatch> _watch;
};

} // namespace lumsim
