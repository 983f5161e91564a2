#include "ServeCommand.h"

#include "DeviceFiles.h"
#include "DeviceInstaller.h"
#include "DeviceMarker.h"
#include "DeviceSession.h"
#include "DirectoryWatch.h"
#include "PhotoLibrary.h"
#include "ScreenPatches.h"
#include "SimArguments.h"
#include "SimError.h"

#include <Foundation/NSData.h>
#include <Foundation/Preferences.h>
#include <Foundation/PropertyList.h>
#include <ImageIO/PngEncoder.h>
#include <shared/LumioraContract.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace lumsim {

namespace {

// The page, embedded at build time (ServePage.inc defines kServePage and kServePageSize).
#include "ServePage.inc"

constexpr auto kKeepAlive = std::chrono::seconds(15);
const std::string kPrefsFile =
    std::string(Preferences::kDirectory) + "/" + ServeCommand::kDomain + ".plist";

// Appends `bytes` in base64 to `out`, written in place: frames pass through here many times a
// second.
void appendBase64(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char* text = out.data();
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3, at += 4) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text[at] = kAlphabet[n >> 18];
        text[at + 1] = kAlphabet[(n >> 12) & 63];
        text[at + 2] = kAlphabet[(n >> 6) & 63];
        text[at + 3] = kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t n = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        text[at] = kAlphabet[n >> 18];
        text[at + 1] = kAlphabet[(n >> 12) & 63];
        text[at + 2] = two ? kAlphabet[(n >> 6) & 63] : '=';
        text[at + 3] = '=';
    }
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The field `key` of a host's answer as N integers (a number, or an array of N numbers);
// nullopt for anything else.
template <size_t N>
std::optional<std::array<int, N>> integers(const nlohmann::json& answer, const char* key) {
    const auto field = answer.find(key);
    if (field == answer.end()) return std::nullopt;
    const nlohmann::json list = field->is_array() ? *field : nlohmann::json::array({*field});
    if (list.size() != N) return std::nullopt;
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!list[i].is_number_integer()) return std::nullopt;
        const int64_t v = list[i].get<int64_t>();
        if (v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
        out[i] = int(v);
    }
    return out;
}

void refuse(httplib::Response& response, int status, const std::string& line) {
    response.status = status;
    response.set_content(line + "\n", "text/plain; charset=utf-8");
}

// The kinds of image the photo library holds, told by their first bytes.
std::optional<std::string> imageExtension(const std::string& body) {
    if (body.size() >= 8 && body.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ".PNG";
    if (body.size() >= 3 && body.compare(0, 3, "\xff\xd8\xff") == 0) return ".JPG";
    return std::nullopt;
}

std::filesystem::path wallpaperDirectory(const std::filesystem::path& root) {
    return root / std::string(lumiora::kWallpaperDirectory).substr(1);
}

struct WallpaperFile {
    std::string name;
    // Changes whenever the file is replaced or rewritten: the page fetches a thumbnail again then.
    std::string version;
};

// The wallpaper directory, opened inside the root; invalid when it is not there.
DeviceRoot::FileDescriptor openWallpaperDirectory(int rootFd) {
    return DeviceRoot::openAt(rootFd, lumiora::kWallpaperDirectory, O_RDONLY | O_DIRECTORY);
}

// `name` in the wallpaper directory `directory` when it is a regular file there (not a link,
// not a path of several parts).
std::optional<WallpaperFile> wallpaperFile(int directory, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    struct stat status {};
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    return WallpaperFile{name, std::to_string(status.st_ino) + "-" +
                                   std::to_string(status.st_size) + "-" +
                                   std::to_string(status.st_mtim.tv_sec) + "." +
                                   std::to_string(status.st_mtim.tv_nsec)};
}

// The wallpaper directory's regular files (links left out), by name, listed inside the root.
std::vector<WallpaperFile> wallpaperFiles(int rootFd) {
    std::vector<WallpaperFile> files;
    const DeviceRoot::FileDescriptor directory = openWallpaperDirectory(rootFd);
    if (!directory) return files;
    const std::optional<std::vector<std::string>> names =
        DeviceRoot::contentsOfDirectoryAt(directory.get(), "/");
    if (!names) return files;
    for (const std::string& name : *names)
        if (std::optional<WallpaperFile> file = wallpaperFile(directory.get(), name))
            files.push_back(std::move(*file));
    return files;
}

} // namespace

ServeCommand::ServeCommand(std::filesystem::path root, UIScreenProfile screen)
    : _root(std::move(root)), _rootFd(DeviceRoot::openRootAt(_root.string())), _screen(screen) {
    if (!_rootFd)
        throw SimError("cannot open the device " + _root.string() + ": " + std::strerror(errno));
    // Frames pass through it many times a second: in memory where the machine has a tmpfs.
    std::error_code noShm;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", noShm)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string scratch = (base / "lumiora-serve-XXXXXX").string();
    if (!::mkdtemp(scratch.data()))
        throw SimError(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    _scratch = scratch;

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make pipes: ") + std::strerror(errno));
    _toSession = in[1];
    _fromSession = out[0];
    _sessionThread = std::thread([this, input = in[0], output = out[1]] {
        try {
            DeviceSession(_root, _screen, input, output).run();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lumiora-sim: %s\n", error.what());
        }
        ::close(input);
        ::close(output);
    });
    _animator = std::thread([this] { animate(); });
    _watch = std::make_unique<DirectoryWatch>(
        std::vector<std::filesystem::path>{_root / std::string(Preferences::kDirectory).substr(1),
                                           wallpaperDirectory(_root)},
        [this] {
            std::lock_guard lock(_sessionMutex);
            if (!_quitting) pushStateLocked();
        });
}

ServeCommand::~ServeCommand() {
    _watch.reset();
    {
        std::lock_guard lock(_sessionMutex);
        _quitting = true;
        _motion.notify_all();
    }
    _animator.join();
    {
        std::lock_guard lock(_sessionMutex);
        writeAll(_toSession, "{\"cmd\":\"quit\"}\n");
        ::close(_toSession);
    }
    if (_sessionThread.joinable()) _sessionThread.join();
    ::close(_fromSession);
    std::error_code error;
    std::filesystem::remove_all(_scratch, error);
}

nlohmann::json ServeCommand::command(const nlohmann::json& line) {
    std::lock_guard lock(_sessionMutex);
    nlohmann::json answer = commandsLocked({clockLineLocked(), line})[1];
    ++_commands;
    // The command's own time counts too: the first frame of what it started is drawn now.
    pushFrameLocked();
    pushStateLocked();
    if (_animating) _motion.notify_all();
    return answer;
}

std::vector<nlohmann::json> ServeCommand::commandsLocked(const std::vector<nlohmann::json>& lines) {
    const nlohmann::json ended{{"ok", false}, {"error", "the device has ended"}};
    std::string text;
    for (const nlohmann::json& line : lines)
        text += line.dump() + "\n";
    std::vector<nlohmann::json> answers;
    if (_sessionEnded || !writeAll(_toSession, text)) _sessionEnded = true;
    char chunk[64 * 1024];
    while (!_sessionEnded && answers.size() < lines.size()) {
        const size_t end = _pending.find('\n');
        if (end != std::string::npos) {
            nlohmann::json answer = nlohmann::json::parse(_pending.substr(0, end), nullptr, false);
            _pending.erase(0, end + 1);
            answers.push_back(answer.is_object()
                                  ? std::move(answer)
                                  : nlohmann::json{{"ok", false}, {"error", "unreadable answer"}});
            continue;
        }
        const ssize_t got = ::read(_fromSession, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            _sessionEnded = true;
        else
            _pending.append(chunk, size_t(got));
    }
    answers.resize(lines.size(), ended);
    return answers;
}

nlohmann::json ServeCommand::clockLineLocked() {
    const Clock::time_point now = Clock::now();
    const double seconds =
        std::min(std::chrono::duration<double>(now - _clockSynced).count(), kMaxCatchUpSeconds);
    _clockSynced = now;
    return {{"cmd", "advance"}, {"seconds", std::max(seconds, 0.0)}};
}

void ServeCommand::pushFrameLocked() {
    const std::filesystem::path shot = _scratch / "frame.pixels";
    const std::vector<nlohmann::json> answers = commandsLocked({clockLineLocked(),
                                                                {{"cmd", "screenshot"},
                                                                 {"path", shot.string()},
                                                                 {"format", "changes"},
                                                                 {"since", _frameVersion},
                                                                 {"tag", _frameVersion + 1}}});
    _animating = answers[0].value("animating", false);
    const nlohmann::json& answer = answers[1];
    const std::optional<std::array<int, 4>> changed = integers<4>(answer, "changed");
    const std::optional<std::array<int, 1>> width = integers<1>(answer, "pixelWidth");
    const std::optional<std::array<int, 1>> height = integers<1>(answer, "pixelHeight");
    // Nothing changed, or an answer that is not one.
    if (!changed || !width || !height) return;
    const imageio::PixelSize size{(*width)[0], (*height)[0]};
    const imageio::PixelRect rect{(*changed)[0], (*changed)[1], (*changed)[2], (*changed)[3]};
    if (!size.isWithinBudget() || !imageio::PixelRect::of(size).contains(rect) || rect.isEmpty())
        return;
    std::optional<imageio::PixelBuffer> part = ScreenPatches::readPixels(shot, rect.size());
    if (!part) return;

    // Only this thread, holding the session, changes the frame; the streams take copies of the
    // pointer under the lock, so the frame is changed in place only when none is held.
    std::shared_ptr<const imageio::PixelBuffer> frame;
    const bool key = rect == imageio::PixelRect::of(size);
    {
        std::lock_guard lock(_frameMutex);
        if (key) {
            _frame = std::make_shared<imageio::PixelBuffer>(std::move(*part));
        } else if (!_frame || _frame->size() != size ||
                   !ScreenPatches::paste(_frame, *part, rect.x, rect.y)) {
            // What the host compared with is not what we hold: the next frame comes whole.
            return;
        }
        // A stream's key frame taken from here on already shows the change; the patch then
        // draws the same pixels again.
        frame = _frame;
    }
    std::string event = frameEvent(*frame, rect, key);
    std::lock_guard lock(_frameMutex);
    _frameEvent = std::move(event);
    ++_frameVersion;
    _changed.notify_all();
}

std::string ServeCommand::frameEvent(const imageio::PixelBuffer& frame, imageio::PixelRect rect,
                                     bool key) {
    const std::vector<ScreenPatches::Patch> patches = ScreenPatches::encode(frame, rect);
    // Written out by hand rather than through a JSON value, which would copy each PNG's text
    // twice more: nothing here needs escaping.
    std::string event = "event: frame\ndata: {\"width\":" + std::to_string(frame.width()) +
                        ",\"height\":" + std::to_string(frame.height()) +
                        ",\"key\":" + (key ? "true" : "false") + ",\"patches\":[";
    size_t size = event.size() + 8;
    for (const ScreenPatches::Patch& patch : patches)
        size += 48 + (patch.png.size() + 2) / 3 * 4;
    event.reserve(size);
    for (const ScreenPatches::Patch& patch : patches) {
        if (&patch != patches.data()) event += ',';
        event += "{\"x\":" + std::to_string(patch.x) + ",\"y\":" + std::to_string(patch.y) +
                 ",\"png\":\"";
        appendBase64(event, patch.png);
        event += "\"}";
    }
    event += "]}\n\n";
    return event;
}

void ServeCommand::pushStateLocked() {
    nlohmann::json state = panelState();
    const std::vector<nlohmann::json> answers =
        commandsLocked({{{"cmd", "haptics"}}, {{"cmd", "frontmost"}}});
    state["haptics"] = answers[0].value("haptics", nlohmann::json::array());
    const nlohmann::json& frontmost = answers[1];
    state["frontmost"] = frontmost.value("bundle", "");
    state["pid"] = frontmost.value("pid", 0);
    state["animating"] = _animating;
    state["commands"] = _commands;

    std::lock_guard lock(_frameMutex);
    if (state == _state) return;
    _state = std::move(state);
    _stateEvent = "event: state\ndata: " +
                  _state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    ++_stateVersion;
    _changed.notify_all();
}

void ServeCommand::animate() {
    std::unique_lock lock(_sessionMutex);
    Clock::time_point next = Clock::now();
    while (!_quitting) {
        if (!_animating) {
            _motion.wait(lock, [&] { return _quitting || _animating; });
            next = Clock::now() + kFrameInterval;
            continue;
        }
        // The session is free for commands while the next frame is not due; never less than a
        // moment, even when drawing is slower than the frame rate.
        next = std::max(next, Clock::now() + std::chrono::milliseconds(2));
        if (_motion.wait_until(lock, next, [&] { return _quitting; })) break;
        if (!_animating) continue;
        next += kFrameInterval;
        pushFrameLocked();
        // The panel says that the screen has come to rest, with what the animation left.
        if (!_animating) pushStateLocked();
    }
}

nlohmann::json ServeCommand::panelState() const {
    nlohmann::json state;
    const std::optional<PropertyList> prefs =
        PropertyList::readFromFileAt(_rootFd.get(), kPrefsFile);
    state["domain"] = kDomain;
    state["settings"] = prefs ? prefs->description() : std::string("(no settings yet)");
    nlohmann::json settingsMap = nlohmann::json::object();
    if (prefs && prefs->dictionaryValue())
        for (const auto& [key, value] : *prefs->dictionaryValue())
            settingsMap[key] = value.description();
    state["values"] = std::move(settingsMap);
    nlohmann::json wallpapers = nlohmann::json::array();
    for (const WallpaperFile& file : wallpaperFiles(_rootFd.get()))
        wallpapers.push_back({{"name", file.name}, {"version", file.version}});
    state["wallpapers"] = std::move(wallpapers);
    state["screen"] = {
        {"width", _screen.size.width}, {"height", _screen.size.height}, {"scale", _screen.scale}};
    return state;
}

std::optional<std::string> ServeCommand::refusal(const nlohmann::json& body) const {
    if (!body.is_object()) return "malformed body: want one JSON object";
    const auto cmd = body.find("cmd");
    if (cmd == body.end() || !cmd->is_string()) return "malformed body: want a \"cmd\" string";
    const std::string& name = cmd->get_ref<const std::string&>();
    static const std::set<std::string> kPlain{"home", "respring", "add-page", "remove-page"};
    if (kPlain.count(name)) return std::nullopt;
    if (name == "appearance") {
        const std::string style = body.value("style", "");
        if (style != "light" && style != "dark") return "\"style\" must be \"light\" or \"dark\"";
        return std::nullopt;
    }
    if (name == "scroll") {
        if (std::optional<std::string> reason = pointRefusal(body)) return reason;
        for (const char* axis : {"dx", "dy"}) {
            const auto value = body.find(axis);
            if (value == body.end() || !value->is_number() ||
                !(std::fabs(value->get<double>()) <= kMaxScrollPoints))
                return std::string("\"") + axis + "\" must be a number of points within " +
                       std::to_string(int(kMaxScrollPoints));
        }
        return std::nullopt;
    }
    if (name == "touch") {
        const std::string phase = body.contains("phase") && body["phase"].is_string()
                                      ? body["phase"].get<std::string>()
                                      : "";
        if (phase != "down" && phase != "move" && phase != "up")
            return "\"phase\" must be \"down\", \"move\" or \"up\"";
        return pointRefusal(body);
    }
    return "unknown command '" + name + "'";
}

std::optional<std::string> ServeCommand::pointRefusal(const nlohmann::json& body) const {
    for (const char* axis : {"x", "y"}) {
        const auto value = body.find(axis);
        if (value == body.end() || !value->is_number())
            return std::string("\"") + axis + "\" must be a number";
    }
    const double x = body["x"].get<double>(), y = body["y"].get<double>();
    if (!(x >= 0 && x <= _screen.size.width && y >= 0 && y <= _screen.size.height))
        return "the point (" + body["x"].dump() + ", " + body["y"].dump() +
               ") is outside the screen";
    return std::nullopt;
}

void ServeCommand::handleCommand(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (std::optional<std::string> reason = refusal(body)) return refuse(response, 400, *reason);
    nlohmann::json line;
    for (const char* key : {"cmd", "phase", "x", "y", "dx", "dy", "style"})
        if (body.contains(key)) line[key] = body[key];
    const nlohmann::json answer = command(line);
    response.status = answer.value("ok", false) ? 200 : 409;
    response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

void ServeCommand::handlePhoto(const httplib::Request& request, httplib::Response& response) {
    if (request.body.size() > kMaxUpload) return refuse(response, 413, "larger than 50 MB");
    const std::optional<std::string> extension = imageExtension(request.body);
    if (!extension) return refuse(response, 415, "not an image (PNG or JPEG)");
    DeviceFiles device(_root);
    std::string path;
    for (int n = 1;; ++n) {
        path = std::string(PhotoLibrary::kDevicePath) + "/WEB_" + std::to_string(n) + *extension;
        if (!device.exists(path)) break;
    }
    device.write(path, std::span(reinterpret_cast<const uint8_t*>(request.body.data()),
                                 request.body.size()));
    response.set_content(nlohmann::json{{"ok", true}, {"path", path}}.dump(), "application/json");
}

void ServeCommand::stopStreams() {
    std::lock_guard lock(_frameMutex);
    _stopping = true;
    _changed.notify_all();
}

void ServeCommand::routes(httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(reinterpret_cast<const char*>(kServePage), kServePageSize,
                             "text/html; charset=utf-8");
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream", [this, seenFrame = uint64_t(0), seenState = uint64_t(0)](
                                     size_t, httplib::DataSink& sink) mutable {
                std::unique_lock lock(_frameMutex);
                if (!_changed.wait_for(lock, kKeepAlive, [&] {
                        return _stopping || _frameVersion != seenFrame ||
                               _stateVersion != seenState;
                    })) {
                    lock.unlock();
                    const std::string ping = ": keep-alive\n\n";
                    return sink.write(ping.data(), ping.size());
                }
                if (_stopping) return false;
                // The latest of each. A frame is sent as what changed since the one before; a
                // stream that is new or fell behind gets the whole screen instead.
                std::string text;
                if (_frameVersion != seenFrame) {
                    if (_frameVersion == seenFrame + 1) {
                        text += _frameEvent;
                        seenFrame = _frameVersion;
                    } else {
                        if (_keyFrameVersion != _frameVersion) {
                            const uint64_t version = _frameVersion;
                            const std::shared_ptr<const imageio::PixelBuffer> frame = _frame;
                            lock.unlock();
                            std::string event =
                                frameEvent(*frame, imageio::PixelRect::of(frame->size()), true);
                            lock.lock();
                            if (_keyFrameVersion < version) {
                                _keyFrameVersion = version;
                                _keyFrameEvent = std::move(event);
                            }
                        }
                        // The newest key frame made; a frame drawn meanwhile follows next time.
                        text += _keyFrameEvent;
                        seenFrame = _keyFrameVersion;
                    }
                }
                if (_stateVersion != seenState) text += _stateEvent;
                seenState = _stateVersion;
                lock.unlock();
                return sink.write(text.data(), text.size());
            });
    });
    server.Post("/api/command",
                [this](const httplib::Request& request, httplib::Response& response) {
                    handleCommand(request, response);
                });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(_frameMutex);
        response.set_content(_state.dump(), "application/json");
    });
    server.Get(
        "/api/wallpaper", [this](const httplib::Request& request, httplib::Response& response) {
            // Only a regular file of the directory itself: nothing else of the machine is served.
            const std::string name = request.get_param_value("name");
            const DeviceRoot::FileDescriptor directory = openWallpaperDirectory(_rootFd.get());
            if (!directory || !wallpaperFile(directory.get(), name))
                return refuse(response, 404, "no such wallpaper");
            const std::optional<std::vector<uint8_t>> bytes =
                DeviceRoot::readRegularAt(directory.get(), "/" + name, NSData::kMaxFileSize);
            if (!bytes) return refuse(response, 404, "no such wallpaper");
            response.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                                 "application/octet-stream");
        });
    server.Get("/screenshot.png", [this](const httplib::Request&, httplib::Response& response) {
        std::shared_ptr<const imageio::PixelBuffer> frame;
        {
            std::lock_guard lock(_frameMutex);
            frame = _frame;
        }
        std::optional<std::vector<uint8_t>> png;
        if (frame) png = imageio::PngEncoder::encode(*frame);
        if (!png) return refuse(response, 503, "no picture of the screen yet");
        response.set_header("Content-Disposition", "attachment; filename=\"lumiora.png\"");
        response.set_content(reinterpret_cast<const char*>(png->data()), png->size(), "image/png");
    });
    server.Post("/api/photo", [this](const httplib::Request& request, httplib::Response& response) {
        handlePhoto(request, response);
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string message = "internal error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            refuse(response, 500, message);
        });
    // What the server refuses before a route sees it gets its one line too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413)
            refuse(response, 413,
                   "too large: at most 50 MB, sent as the picture's own type (a body sent as "
                   "a form may hold 8 KB)");
        else if (response.status == 404)
            refuse(response, 404, "no such page: the device is at /");
        else
            refuse(response, response.status, "refused (" + std::to_string(response.status) + ")");
    });
}

int ServeCommand::run(const DeviceInstaller& installer, const std::filesystem::path& root, int port,
                      bool open) {
    if (!DeviceMarker::existsIn(root)) {
        // The URL is the first line of stdout: what the install prints goes to stderr.
        std::fflush(stdout);
        const int savedOutput = ::dup(1);
        ::dup2(2, 1);
        const auto restore = [savedOutput] {
            std::fflush(stdout);
            ::dup2(savedOutput, 1);
            ::close(savedOutput);
        };
        try {
            installer.install(SimArguments::kDefaultPages, std::nullopt);
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }
    const DeviceMarker marker = DeviceMarker::load(root);

    // Ctrl-C and SIGTERM are taken by one thread that stops the server: every other thread,
    // hosts' spawns included, starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServeCommand serve(root, marker.screen);
    httplib::Server server;
    server.set_payload_max_length(kMaxUpload);
    // Not httplib's SO_REUSEPORT: with it a second serve on the same port would share it, and
    // each connection would reach one device or the other. Address reuse alone still lets a
    // restart take a port its last run left in TIME_WAIT.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A frame's last segment must not wait for the ack of the one before it.
    server.set_tcp_nodelay(true);
    serve.routes(server);
    {
        std::lock_guard lock(serve._sessionMutex);
        serve.pushFrameLocked();
        serve.pushStateLocked();
        if (serve._sessionEnded) throw SimError("the device did not start");
        if (serve._animating) serve._motion.notify_all();
    }
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0)
        throw SimError("cannot listen on 127.0.0.1:" + std::to_string(port) +
                       " (in use? --port 0 picks a free port)");
    const std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/";
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    if (open) {
        const char* argv[] = {"xdg-open", url.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            std::fprintf(stderr, "lumiora-sim: cannot run xdg-open; open %s by hand\n",
                         url.c_str());
    }

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        serve.stopStreams();
        server.stop();
    });
    server.listen_after_bind();
    serve.stopStreams();
    // The stopper waits for a signal that may never come once the server ended by itself.
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return 0;
}

} // namespace lumsim
