#pragma once

#include <UIKit/UIScreenProfile.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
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

// `lumiora-sim serve`: the device session (DeviceSession, on its own thread, spoken to through a
// pair of pipes) behind one web page on 127.0.0.1.
//
//   GET  /                 the page (embedded in the binary)
//   GET  /events           server-sent events: "frame" (a PNG of the screen, base64) and
//                          "state" (settings, wallpapers, haptics), sent only when they change
//   POST /api/command      one command as JSON: touch, home, respring, add-page, remove-page,
//                          appearance; 400 with one line for anything else or a bad argument
//   GET  /api/state        the side panel's data
//   GET  /api/wallpaper?name=N   a file of the wallpaper directory
//   GET  /screenshot.png   the current frame, as a download
//   POST /api/photo        an image (PNG or JPEG, at most kMaxUpload bytes) added to the photos
//
// Commands reach the session one at a time; after each the screen is drawn once the device is
// idle and pushed when it differs from the last frame.
class ServeCommand {
public:
    static constexpr size_t kMaxUpload = 50 * 1024 * 1024;
    static constexpr const char* kDomain = "com.zentrova.LumioraPrefs";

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
    // One line to the session and its answer; {"ok":false,...} when the session has ended.
    nlohmann::json command(const nlohmann::json& line);
    nlohmann::json commandLocked(const nlohmann::json& line);
    // Draws the screen and reads the panel's data; wakes the event streams on a change.
    void refreshLocked();
    nlohmann::json panelState() const;

    void routes(httplib::Server& server);
    void handleCommand(const httplib::Request& request, httplib::Response& response);
    void handlePhoto(const httplib::Request& request, httplib::Response& response);
    // Checks a command from the page; the one-line reason when it is refused.
    std::optional<std::string> refusal(const nlohmann::json& body) const;
    void stopStreams();

    std::filesystem::path _root;
    UIScreenProfile _screen;
    std::filesystem::path _scratch;

    int _toSession = -1;
    int _fromSession = -1;
    std::thread _sessionThread;
    std::mutex _sessionMutex;
    std::string _pending;
    bool _sessionEnded = false;

    std::mutex _frameMutex;
    std::condition_variable _changed;
    std::string _frame;
    nlohmann::json _state;
    uint64_t _version = 0;
    bool _stopping = false;
};

} // namespace lumsim
