#pragma once

#include "ScreenPatches.h"

#include <Foundation/DeviceRoot.h>
#include <UIKit/UIScreenProfile.h>

#include <nlohmann/json.hpp>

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

namespace httplib {
class Server;
class Request;
class Response;
} // namespace httplib

namespace lumsim {

class DeviceInstaller;
class DirectoryWatch;

// `lumiora-sim serve`: the device session (DeviceSession, on its own thread, spoken to through a
// pair of pipes) behind one web page on 127.0.0.1.
//
//   GET  /                 the page (embedded in the binary)
//   GET  /events           server-sent events: "frame" ({"width","height","key","patches":
//                          [{"x","y","png"}]}: PNGs, base64, of the bands of the screen that
//                          changed; a new stream starts with the whole screen, "key") and
//                          "state" (settings, wallpapers, haptics, who is in front, whether the
//                          screen animates, how many commands were handled), each sent only
//                          when it changed
//   POST /api/command      one command as JSON: touch, scroll (the wheel), home, respring,
//                          add-page, remove-page, appearance; 400 with one line for anything
//                          else or a bad argument
//   GET  /api/state        the side panel's data
//   GET  /api/wallpaper?name=N   a file of the wallpaper directory
//   GET  /screenshot.png   the current frame, as a download
//   POST /api/photo        an image (PNG or JPEG, at most kMaxUpload bytes) added to the photos
//
// The device's clock runs in real time: before each command it is moved on by the real time
// since it was last moved (at most kMaxCatchUpSeconds, so an idle hour costs nothing), so touch
// phases carry the speed of the mouse. Commands reach the session one at a time; after each the
// screen is drawn and pushed when it differs from the last frame. While the device says that
// something animates (a cross-fade, a page settling), the animator thread moves the clock on
// and draws a frame every kFrameInterval (or as fast as frames can be drawn, when slower), and
// stops when the animation has ended: an unchanged screen costs nothing and sends nothing.
// The panel follows the settings and wallpaper folders, whoever writes them.
class ServeCommand {
public:
    static constexpr size_t kMaxUpload = 50 * 1024 * 1024;
    static constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
    static constexpr std::chrono::milliseconds kFrameInterval{33};
    static constexpr double kMaxCatchUpSeconds = 1;
    // The largest wheel step the page may send, in points.
    static constexpr double kMaxScrollPoints = 10000;

    // Installs a device in `root` with `installer` when it holds none, boots it and serves it until
    // SIGINT or SIGTERM. Prints the page's URL as the first line of stdout. Returns the exit
    // status; throws SimError when the port cannot be bound or the device cannot start.
    static int run(const DeviceInstaller& installer, const std::filesystem::path& root, int port,
                   bool open);

    ServeCommand(std::filesystem::path root, UIScreenProfile screen);
    ServeCommand(const ServeCommand&) = delete;
    ServeCommand& operator=(const ServeCommand&) = delete;
    ~ServeCommand();

private:
    using Clock = std::chrono::steady_clock;

    // One command of the page: the clock brought up to now, the line to the session, then the
    // screen and the panel pushed. The session's answer.
    nlohmann::json command(const nlohmann::json& line);
    // Lines to the session and their answers, in order ({"ok":false,...} for each once the
    // session has ended). Written at once: the session goes from one to the next without waiting
    // for this thread to wake between them.
    std::vector<nlohmann::json> commandsLocked(const std::vector<nlohmann::json>& lines);
    // The line that moves the device's clock on by the real time since it was last moved.
    nlohmann::json clockLineLocked();
    // Moves the clock on and draws the screen (_animating then says whether something still
    // animates); wakes the event streams when the screen differs from the last frame.
    void pushFrameLocked();
    // A "frame" event: `rect` of `frame`, or all of it as a key frame.
    static std::string frameEvent(const imageio::PixelBuffer& frame, imageio::PixelRect rect,
                                  bool key);
    // Reads the panel's data; wakes the event streams when it changed.
    void pushStateLocked();
    nlohmann::json panelState() const;
    // The animator thread: frames while something animates.
    void animate();

    void routes(httplib::Server& server);
    void handleCommand(const httplib::Request& request, httplib::Response& response);
    void handlePhoto(const httplib::Request& request, httplib::Response& response);
    // Checks a command from the page; the one-line reason when it is refused.
    std::optional<std::string> refusal(const nlohmann::json& body) const;
    // The same for its "x" and "y": numbers within the screen.
    std::optional<std::string> pointRefusal(const nlohmann::json& body) const;
    void stopStreams();

    std::filesystem::path _root;
    // Every file the page is shown is read through it, inside the device root.
    DeviceRoot::FileDescriptor _rootFd;
    UIScreenProfile _screen;
    std::filesystem::path _scratch;

    int _toSession = -1;
    int _fromSession = -1;
    std::thread _sessionThread;
    std::mutex _sessionMutex;
    std::string _pending;
    bool _sessionEnded = false;
    // Guarded by _sessionMutex, as the session is.
    Clock::time_point _clockSynced = Clock::now();
    bool _animating = false;
    bool _quitting = false;
    uint64_t _commands = 0;
    std::condition_variable _motion;
    std::thread _animator;
    // The settings and wallpaper folders: the panel follows changes made outside the page.
    std::unique_ptr<DirectoryWatch> _watch;

    // What the event streams send, guarded by _frameMutex; _frame is replaced only with the
    // session held too. _frameEvent takes _frameVersion - 1 to _frameVersion; the key frame is
    // the whole screen at _keyFrameVersion, made when a stream needs one.
    std::mutex _frameMutex;
    std::condition_variable _changed;
    std::shared_ptr<const imageio::PixelBuffer> _frame;
    std::string _frameEvent;
    uint64_t _frameVersion = 0;
    std::string _keyFrameEvent;
    uint64_t _keyFrameVersion = 0;
    nlohmann::json _state;
    std::string _stateEvent;
    uint64_t _stateVersion = 0;
    bool _stopping = false;
};

} // namespace lumsim
