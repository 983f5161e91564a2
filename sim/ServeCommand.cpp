#include "ServeCommand.h"

#include "DeviceFiles.h"
#include "DeviceInstaller.h"
#include "DeviceMarker.h"
#include "DeviceSession.h"
#include "PhotoLibrary.h"
#include "SimArguments.h"
#include "SimError.h"

#include <Foundation/PropertyList.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace lumsim {

namespace {

// The page, embedded at build time (ServePage.inc defines kServePage and kServePageSize).
#include "ServePage.inc"

constexpr auto kKeepAlive = std::chrono::seconds(15);
const std::string kPrefsFile =
    std::string(DeviceInstaller::kPreferencesDirectory) + "/" + ServeCommand::kDomain + ".plist";

std::string base64(const std::string& bytes) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                           uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
    }
    if (i < bytes.size()) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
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

// The wallpaper directory's regular files, by name.
std::vector<std::string> wallpaperNames(const std::filesystem::path& root) {
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path directory =
        root / std::string(DeviceInstaller::kWallpaperDirectory).substr(1);
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.is_regular_file(error) && !entry.is_symlink(error))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

ServeCommand::ServeCommand(std::filesystem::path root, UIScreenProfile screen)
    : _root(std::move(root)), _screen(screen) {
    std::string scratch = (std::filesystem::temp_directory_path() / "lumiora-serve-XXXXXX").string();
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
}

ServeCommand::~ServeCommand() {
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
    nlohmann::json answer = commandLocked(line);
    refreshLocked();
    return answer;
}

nlohmann::json ServeCommand::commandLocked(const nlohmann::json& line) {
    const nlohmann::json ended{{"ok", false}, {"error", "the device has ended"}};
    if (_sessionEnded || !writeAll(_toSession, line.dump() + "\n")) {
        _sessionEnded = true;
        return ended;
    }
    char chunk[64 * 1024];
    for (;;) {
        const size_t end = _pending.find('\n');
        if (end != std::string::npos) {
            nlohmann::json answer = nlohmann::json::parse(_pending.substr(0, end), nullptr, false);
            _pending.erase(0, end + 1);
            return answer.is_object() ? answer : nlohmann::json{{"ok", false},
                                                                {"error", "unreadable answer"}};
        }
        const ssize_t got = ::read(_fromSession, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            _sessionEnded = true;
            return ended;
        }
        _pending.append(chunk, size_t(got));
    }
}

void ServeCommand::refreshLocked() {
    commandLocked({{"cmd", "wait-idle"}});
    const std::filesystem::path shot = _scratch / "frame.png";
    std::optional<std::string> frame;
    if (commandLocked({{"cmd", "screenshot"}, {"path", shot.string()}}).value("ok", false))
        frame = readFile(shot);
    nlohmann::json state = panelState();
    const nlohmann::json haptics = commandLocked({{"cmd", "haptics"}});
    state["haptics"] = haptics.value("haptics", nlohmann::json::array());
    state["frontmost"] = commandLocked({{"cmd", "frontmost"}}).value("bundle", "");

    std::lock_guard lock(_frameMutex);
    bool changed = false;
    if (frame && *frame != _frame) {
        _frame = std::move(*frame);
        changed = true;
    }
    if (state != _state) {
        _state = std::move(state);
        changed = true;
    }
    if (changed) {
        ++_version;
        _changed.notify_all();
    }
}

nlohmann::json ServeCommand::panelState() const {
    nlohmann::json state;
    const std::optional<std::string> bytes = readFile(_root / kPrefsFile.substr(1));
    std::optional<PropertyList> prefs;
    if (bytes)
        prefs = PropertyList::fromBytes(std::span(
            reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    state["domain"] = kDomain;
    state["settings"] = prefs ? prefs->description() : std::string("(no settings yet)");
    nlohmann::json settingsMap = nlohmann::json::object();
    if (prefs && prefs->dictionaryValue())
        for (const auto& [key, value] : *prefs->dictionaryValue())
            settingsMap[key] = value.description();
    state["values"] = std::move(settingsMap);
    state["wallpapers"] = wallpaperNames(_root);
    state["screen"] = {{"width", _screen.size.width}, {"height", _screen.size.height},
                       {"scale", _screen.scale}};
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
    if (name == "touch") {
        const std::string phase =
            body.contains("phase") && body["phase"].is_string() ? body["phase"].get<std::string>()
                                                                 : "";
        if (phase != "down" && phase != "move" && phase != "up")
            return "\"phase\" must be \"down\", \"move\" or \"up\"";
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
    return "unknown command '" + name + "'";
}

void ServeCommand::handleCommand(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (std::optional<std::string> reason = refusal(body)) return refuse(response, 400, *reason);
    nlohmann::json line;
    for (const char* key : {"cmd", "phase", "x", "y", "style"})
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
            "text/event-stream", [this, seen = uint64_t(0)](size_t, httplib::DataSink& sink) mutable {
                std::unique_lock lock(_frameMutex);
                if (!_changed.wait_for(lock, kKeepAlive,
                                       [&] { return _stopping || _version != seen; })) {
                    lock.unlock();
                    const std::string ping = ": keep-alive\n\n";
                    return sink.write(ping.data(), ping.size());
                }
                if (_stopping) return false;
                seen = _version;
                const std::string text = "event: frame\ndata: " + base64(_frame) +
                                         "\n\nevent: state\ndata: " + _state.dump() + "\n\n";
                lock.unlock();
                return sink.write(text.data(), text.size());
            });
    });
    server.Post("/api/command", [this](const httplib::Request& request,
                                       httplib::Response& response) {
        handleCommand(request, response);
    });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(_frameMutex);
        response.set_content(_state.dump(), "application/json");
    });
    server.Get("/api/wallpaper", [this](const httplib::Request& request,
                                        httplib::Response& response) {
        // Only a name the directory lists: nothing else of the machine is served.
        const std::string name = request.get_param_value("name");
        const std::vector<std::string> names = wallpaperNames(_root);
        if (std::find(names.begin(), names.end(), name) == names.end())
            return refuse(response, 404, "no such wallpaper");
        const std::optional<std::string> bytes = readFile(
            _root / std::string(DeviceInstaller::kWallpaperDirectory).substr(1) / name);
        if (!bytes) return refuse(response, 404, "no such wallpaper");
        response.set_content(*bytes, "application/octet-stream");
    });
    server.Get("/screenshot.png", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(_frameMutex);
        response.set_header("Content-Disposition", "attachment; filename=\"lumiora.png\"");
        response.set_content(_frame, "image/png");
    });
    server.Post("/api/photo", [this](const httplib::Request& request,
                                     httplib::Response& response) {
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
}

int ServeCommand::run(const DeviceInstaller& installer, const std::filesystem::path& root,
                      int port, bool open) {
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
    serve.routes(server);
    {
        std::lock_guard lock(serve._sessionMutex);
        serve.refreshLocked();
        if (serve._sessionEnded) throw SimError("the device did not start");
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
        if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv),
                           environ) != 0)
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
