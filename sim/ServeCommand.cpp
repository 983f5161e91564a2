/*
 * Serves a simulated device as a web page: HTTP handlers take commands, a session on its own
 * thread carries them out, and a stream passes frames and state to the page. Commands travel to
 * the session as JSON lines over one pipe, and the answers come back in the same order over
 * another. _sessionMutex guards that exchange, so handlers, the animator and the directory watch
 * take turns; functions ending in Locked need it held. run() sets everything up, draws the first
 * frame, prints the URL and blocks until the server stops.
 */
#include "ServeCommand.h"

#include "DeviceInstaller.h"
#include "DeviceMarker.h"
#include "DeviceSession.h"
#include "DirectoryWatch.h"
#include "FrameStream.h"
#include "HttpServer.h"
#include "PhotoUpload.h"
#include "ScreenPatches.h"
#include "ServeAccess.h"
#include "SimArguments.h"
#include "SimError.h"

#include <Foundation/FileDescriptor.h>
#include <Foundation/NSData.h>
#include <Foundation/Preferences.h>
#include <Foundation/PropertyList.h>
#include <ImageIO/PngEncoder.h>
#include <shared/LumioraContract.h>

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
#include <limits>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace lumsim {

namespace {

using foundation::FileDescriptor;

// The page's files, embedded at build time: each .inc defines kServeX and kServeXSize.
#include "ServeIcon.inc"
#include "ServePage.inc"
#include "ServeScript.inc"
#include "ServeStyle.inc"

// A path inside the device, opened relative to _rootFd and not from this machine's root.
const std::string kPrefsFile =
    std::string(Preferences::kDirectory) + "/" + ServeCommand::kDomain + ".plist";

// The field `key` of a host's answer as N integers (a number, or an array of N numbers);
// nullopt for anything else.
template <size_t N>
std::optional<std::array<int, N>> integers(const nlohmann::json& answer, const char* key) {
    // A lone number is wrapped into a list of one, so both shapes share the checks: 1170 with N =
    // 1 gives {1170}, and [0, 10, 390, 20] with N = 4 gives four values. A list of another length
    // is refused.
    const auto field = answer.find(key);
    if (field == answer.end()) return std::nullopt;
    const nlohmann::json list = field->is_array() ? *field : nlohmann::json::array({*field});
    if (list.size() != N) return std::nullopt;
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!list[i].is_number_integer()) return std::nullopt;
        // An unsigned number beyond int64_t turns negative here and is refused with the other
        // negatives; the upper limit keeps the cast to int exact.
        const int64_t v = list[i].get<int64_t>();
        if (v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
        out[i] = int(v);
    }
    return out;
}

std::filesystem::path wallpaperDirectory(const std::filesystem::path& root) {
    // The leading slash is dropped because operator/ throws away its left side when the right side
    // is absolute, which would leave the device root.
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
    // The name can come straight from a request, so whatever could lead out of the directory is
    // refused before the file system is asked.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    struct stat status {};
    // Without following links, a link is judged as itself and fails the regular-file test,
    // wherever it points.
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    // Inode 81, size 2048 and a time of 17 s and 5 ns give "81-2048-17.5". A replaced file usually
    // shows in the inode, a rewritten one in the time.
    return WallpaperFile{name, std::to_string(status.st_ino) + "-" +
                                   std::to_string(status.st_size) + "-" +
                                   std::to_string(status.st_mtim.tv_sec) + "." +
                                   std::to_string(status.st_mtim.tv_nsec)};
}

// The wallpaper directory's regular files (links left out), by name, listed inside the root.
std::vector<WallpaperFile> wallpaperFiles(int rootFd) {
    std::vector<WallpaperFile> files;
    const DeviceRoot::FileDescriptor directory = openWallpaperDirectory(rootFd);
    // A directory that is missing or cannot be listed gives an empty list, not an error. A file
    // that vanishes between the listing and its own check is just left out.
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

// Starts the helpers in the order they lean on each other: the session behind its two pipes, then
// the animator, then the watch, whose callback queries the session. The first frame is asked for
// by run(), under the lock.
ServeCommand::ServeCommand(std::filesystem::path root, UIScreenProfile screen, FrameStream& stream)
    : _root(std::move(root)), _rootFd(DeviceRoot::openRootAt(_root.string())), _screen(screen),
      _stream(stream) {
    if (!_rootFd)
        throw SimError("cannot open the device " + _root.string() + ": " + std::strerror(errno));
    // Frames pass through it many times a second: in memory where the machine has a tmpfs.
    std::error_code noShm;
    // The error-code form makes a missing /dev/shm a plain false instead of an exception.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", noShm)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    // mkdtemp replaces the X's in place, so it needs a writable string. Each server gets a
    // directory of its own and cannot overwrite another's frame file.
    std::string scratch = (base / "lumiora-serve-XXXXXX").string();
    if (!::mkdtemp(scratch.data()))
        throw SimError(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    _scratch = scratch;

    // Close-on-exec keeps these ends out of spawned programs. A copy held there would keep a pipe
    // open, and its reader would never see the end.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make pipes: ") + std::strerror(errno));
    // This object keeps one end of each pipe; the session's thread owns the other two and closes
    // them when it finishes. That close is what ends a read waiting in commandsLocked().
    _toSession = in[1];
    _fromSession = out[0];
    _sessionThread = std::thread([this, input = in[0], output = out[1]] {
        // An exception that left the thread's function would end the whole program. Caught here,
        // it is printed, and the closed pipes then tell the other side that the session is over.
        try {
            DeviceSession(_root, _screen, input, output).run();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lumiora-sim: %s\n", error.what());
        }
        ::close(input);
        ::close(output);
    });
    _animator = std::thread([this] { animate(); });
    // Both directories feed panelState(), so a setting or wallpaper changed by anything other than
    // a page command still reaches the page.
    _watch = std::make_unique<DirectoryWatch>(
        std::vector<std::filesystem::path>{_root / std::string(Preferences::kDirectory).substr(1),
                                           wallpaperDirectory(_root)},
        [this] {
            std::lock_guard lock(_sessionMutex);
            if (!_quitting) pushStateLocked();
        });
}

ServeCommand::~ServeCommand() {
    // Let go before the rest is taken down, and without holding the lock, which the watch's
    // callback takes itself.
    _watch.reset();
    {
        std::lock_guard lock(_sessionMutex);
        // Set under the lock and then signalled, so the animator cannot test the flag, miss the
        // signal and sleep on.
        _quitting = true;
        _motion.notify_all();
    }
    // Joined outside the lock, which the animator needs in order to leave its loop, and before the
    // quit line, so that no frame is requested from a session told to end.
    _animator.join();
    {
        std::lock_guard lock(_sessionMutex);
        FileDescriptor::writeAll(_toSession, "{\"cmd\":\"quit\"}\n");
        ::close(_toSession);
    }
    // The answer pipe stays open until the session's thread is done; closing it sooner would make
    // a last answer fail with a broken pipe.
    if (_sessionThread.joinable()) _sessionThread.join();
    ::close(_fromSession);
    // With an error code, a leftover file cannot make the destructor throw.
    std::error_code error;
    std::filesystem::remove_all(_scratch, error);
}

// Runs one command from the page and returns the session's answer. The lock is held throughout, so
// the frame, the count and the state all belong to this command.
nlohmann::json ServeCommand::command(const nlohmann::json& line) {
    std::lock_guard lock(_sessionMutex);
    // The command and the frame it draws go to the session at once.
    nlohmann::json answer = pushFrameLocked(line);
    // Counted before the state is pushed: the third command's state says 3 in "commands", and its
    // answer says 3 in "command".
    ++_commands;
    // Remembered only when the session accepted it, since pushStateLocked() reports this value
    // without asking the session.
    if (line.value("cmd", "") == "appearance" && answer.value("ok", false))
        _appearance = line.value("style", "light");
    // A finger's moves change no setting; the state follows when it lifts. Each move's frame is
    // then drawn without reading the panel's files.
    if (line.value("phase", "") != "move") pushStateLocked();
    // The command may have set something moving while the animator sleeps; it goes on once this
    // lock is released.
    if (_animating) _motion.notify_all();
    // Which command this was, as the state counts them: a page waits for the state that follows.
    if (answer.is_object()) answer["command"] = _commands;
    return answer;
}

// Sends the lines in one piece and reads until each has its answer, relying on the session to
// answer every line once and in order. The result has as many entries as `lines`, so callers may
// index it without checking, even after the session has ended.
std::vector<nlohmann::json> ServeCommand::commandsLocked(const std::vector<nlohmann::json>& lines) {
    const nlohmann::json ended{{"ok", false}, {"error", "the device has ended"}};
    std::string text;
    for (const nlohmann::json& line : lines)
        text += line.dump() + "\n";
    std::vector<nlohmann::json> answers;
    // Nothing here clears the flag again: after one failed write or read, later calls answer at
    // once without touching the pipes.
    if (_sessionEnded || !FileDescriptor::writeAll(_toSession, text)) _sessionEnded = true;
    char chunk[64 * 1024];
    while (!_sessionEnded && answers.size() < lines.size()) {
        // One read may bring half a line or several, so _pending keeps what is left over between
        // rounds and calls. If it holds one whole answer and the start of another, the first is
        // taken and the rest waits for the next read.
        const size_t end = _pending.find('\n');
        if (end != std::string::npos) {
            nlohmann::json answer = nlohmann::json::parse(_pending.substr(0, end), nullptr, false);
            _pending.erase(0, end + 1);
            // An unreadable line still fills its place, otherwise each later answer would be
            // matched to the wrong command.
            answers.push_back(answer.is_object()
                                  ? std::move(answer)
                                  : nlohmann::json{{"ok", false}, {"error", "unreadable answer"}});
            continue;
        }
        const ssize_t got = ::read(_fromSession, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the session closed its end; an error other than an interrupted call is
        // treated the same way. Answers already collected are kept.
        if (got <= 0)
            _sessionEnded = true;
        else
            _pending.append(chunk, size_t(got));
    }
    // Fills the places of lines that got no answer; when all were answered it changes nothing.
    answers.resize(lines.size(), ended);
    return answers;
}

nlohmann::json ServeCommand::clockLineLocked() {
    return {{"cmd", "advance"}, {"seconds", _clock.take()}};
}

// Draws one frame, after running `before` if there is one, and publishes what changed. With a
// command four lines go out: advance, the command, advance, screenshot; without one only the last
// two. Returns the answer to `before`, or a null value without it. A failed or unchanged picture
// is not reported to the caller.
nlohmann::json ServeCommand::pushFrameLocked(const std::optional<nlohmann::json>& before) {
    // Taken before the drawing, so that the animator spaces frames by when they start and not by
    // how long they take.
    _lastFrame = Clock::now();
    const std::filesystem::path pixels = _scratch / "frame.pixels";
    std::vector<nlohmann::json> lines;
    if (before) {
        // Brings the device up to the present first, so that the command does not act on the
        // moment of the last frame.
        lines.push_back(clockLineLocked());
        lines.push_back(*before);
    }
    // The command's own time counts too: the first frame of what it started is drawn now.
    lines.push_back(clockLineLocked());
    // If _frameTag is 7, this asks for the changes since frame 7 and names the new one 8. The
    // member moves on only once the pixels are in hand, so after a failed read the next request
    // still starts from 7.
    lines.push_back({{"cmd", "screenshot"},
                     {"path", pixels.string()},
                     {"format", "changes"},
                     {"since", _frameTag},
                     {"tag", _frameTag + 1}});
    std::vector<nlohmann::json> answers = commandsLocked(lines);
    nlohmann::json answer = before ? std::move(answers[1]) : nlohmann::json();
    // Leaves the advance answer at 0 and the screenshot answer at 1, with or without a command.
    // The command's own answer, at index 1 of four, has to be moved out before this.
    answers.erase(answers.begin(), answers.end() - 2);
    // An ended session's answer lacks this field, so it counts as at rest and the animator goes to
    // sleep.
    _animating = answers[0].value("animating", false);
    const nlohmann::json& shot = answers[1];
    const std::optional<std::array<int, 4>> changed = integers<4>(shot, "changed");
    const std::optional<std::array<int, 1>> width = integers<1>(shot, "pixelWidth");
    const std::optional<std::array<int, 1>> height = integers<1>(shot, "pixelHeight");
    // Nothing changed, or an answer that is not one.
    if (!changed || !width || !height) return answer;
    const imageio::PixelSize size{(*width)[0], (*height)[0]};
    const imageio::PixelRect rect{(*changed)[0], (*changed)[1], (*changed)[2], (*changed)[3]};
    // These numbers come from an answer and are about to size a buffer and place a paste, which
    // checks no bounds; a part reaching outside the frame must stop here.
    if (!size.isWithinBudget() || !imageio::PixelRect::of(size).contains(rect) || rect.isEmpty())
        return answer;
    std::optional<imageio::PixelBuffer> part = ScreenPatches::readPixels(pixels, rect.size());
    if (!part) return answer;
    ++_frameTag;
    // Kept for pointRefusal(), which runs before the command takes the lock.
    _turned = size.width > size.height;
    _stream.publishFrame(size, rect, std::move(*part));
    return answer;
}

// Joins what the device's files say with what only the session knows, then publishes it as one
// state. After the session has ended the defaults apply: no haptics, an empty bundle and pid 0.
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
    state["appearance"] = _appearance;
    _stream.publishState(std::move(state));
}

// Sleeps while nothing moves and otherwise draws a frame each kFrameInterval. The lock is held
// except during the two waits, which is when commands get their turn.
void ServeCommand::animate() {
    std::unique_lock lock(_sessionMutex);
    Clock::time_point next = Clock::now();
    while (!_quitting) {
        if (!_animating) {
            _motion.wait(lock, [&] { return _quitting || _animating; });
            // The old due time is long past after a sleep. Whatever woke the animator has just
            // drawn a frame, so the next is due one interval from now.
            next = Clock::now() + kFrameInterval;
            continue;
        }
        // The session is free for commands while the next frame is not due; never less than a
        // moment, even when drawing is slower than the frame rate.
        next = std::max(next, Clock::now() + std::chrono::milliseconds(2));
        // True only when quitting. The lock was free during the wait, so a command may have ended
        // the animation or drawn a frame; both are tested again below.
        if (_motion.wait_until(lock, next, [&] { return _quitting; })) break;
        if (!_animating) continue;
        // A command drew a frame meanwhile (a finger moving): the next is due a frame after it,
        // so that commands coming as fast as frames are drawn are never held up by a second
        // drawing of the same moment.
        if (_lastFrame + kFrameInterval > Clock::now()) {
            // Were the interval 16 ms, a command's frame at 10 ms would move the one due at 16 ms
            // to 26 ms.
            next = _lastFrame + kFrameInterval;
            continue;
        }
        // Counted from the due time and not from now, so that small delays do not add up to a
        // slower rate.
        next += kFrameInterval;
        pushFrameLocked();
        // The panel says that the screen has come to rest, with what the animation left.
        if (!_animating) pushStateLocked();
    }
}

// Reads the files anew on each call, so the result holds whatever was last written, by whichever
// process. Without a preferences file the page gets a placeholder text and an empty map.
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
    // The profile's own size, not swapped when the device lies on its side.
    state["screen"] = {
        {"width", _screen.size.width}, {"height", _screen.size.height}, {"scale", _screen.scale}};
    return state;
}

// Gives the reason why a page's body is not a command, or nullopt when it may be sent. Names
// outside this list are refused, so session commands such as "quit" or "screenshot" cannot be
// reached from the page.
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
    if (name == "rotate") {
        const std::string orientation = body.value("orientation", "");
        if (orientation != "portrait" && orientation != "landscape-left" &&
            orientation != "landscape-right")
            return "\"orientation\" must be \"portrait\", \"landscape-left\" or "
                   "\"landscape-right\"";
        return std::nullopt;
    }
    if (name == "scroll") {
        if (std::optional<std::string> reason = pointRefusal(body)) return reason;
        for (const char* axis : {"dx", "dy"}) {
            const auto value = body.find(axis);
            // Written as a negated "within", so that a NaN, for which every comparison is false,
            // would be refused too.
            if (value == body.end() || !value->is_number() ||
                !(std::fabs(value->get<double>()) <= kMaxScrollPoints))
                return std::string("\"") + axis + "\" must be a number of points within " +
                       std::to_string(int(kMaxScrollPoints));
        }
        return std::nullopt;
    }
    if (name == "touch") {
        // A missing phase, or one that is not a string, becomes empty and gets the ordinary
        // refusal text instead of a JSON type exception.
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
    // The screen as the last frame showed it: on its side, as wide as the profile is tall.
    const bool turned = _turned.load();
    // A 390 x 844 profile on its side takes x up to 844 and y up to 390, so (800, 100) is accepted
    // there and refused upright. The edges themselves count as inside.
    const double width = turned ? _screen.size.height : _screen.size.width;
    const double height = turned ? _screen.size.width : _screen.size.height;
    if (!(x >= 0 && x <= width && y >= 0 && y <= height))
        return "the point (" + body["x"].dump() + ", " + body["y"].dump() +
               ") is outside the screen";
    return std::nullopt;
}

// Registers what the server answers. The handlers keep `this` and a reference to `photos`, so both
// must live for as long as requests are handled.
void ServeCommand::routes(HttpServer& server, PhotoUpload& photos) {
    using Request = HttpServer::Request;
    using Response = HttpServer::Response;
    // The page and its files, embedded at build time.
    struct PageFile {
        const char* path;
        const unsigned char* bytes;
        size_t size;
        const char* type;
    };
    // Each handler copies its entry, because the list is a temporary that is gone after the loop;
    // the bytes it points to are static.
    for (const PageFile& file :
         {PageFile{"/", kServePage, kServePageSize, "text/html; charset=utf-8"},
          PageFile{"/page.js", kServeScript, kServeScriptSize, "text/javascript; charset=utf-8"},
          PageFile{"/page.css", kServeStyle, kServeStyleSize, "text/css; charset=utf-8"},
          PageFile{"/favicon.svg", kServeIcon, kServeIconSize, "image/svg+xml"}})
        server.route(
            "GET", file.path,
            [file](const Request&) {
                Response response;
                response.contentType = file.type;
                response.body.assign(reinterpret_cast<const char*>(file.bytes), file.size);
                return response;
            },
            HttpServer::Thread::Loop);
    server.webSocket("/ws", _stream.handlers());
    server.route("POST", "/api/command", [this](const Request& request) {
        // Parsing without exceptions turns bad JSON into a discarded value, which is no object and
        // so gets refusal()'s first text.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (std::optional<std::string> reason = refusal(body)) return Response::line(400, *reason);
        nlohmann::json line;
        // Only known keys are passed on: {"cmd":"home","path":"x"} reaches the session as
        // {"cmd":"home"}.
        for (const char* key : {"cmd", "phase", "x", "y", "dx", "dy", "style", "orientation"})
            if (body.contains(key)) line[key] = body[key];
        nlohmann::json answer = command(line);
        Response response;
        // 409 means that the session turned down a well-formed command; a malformed one already
        // got 400.
        response.status = answer.value("ok", false) ? 200 : 409;
        response.contentType = "application/json";
        // Text that is not valid UTF-8 is replaced here, where dump() would by default throw.
        response.body = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return response;
    });
    server.route(
        "GET", "/api/state",
        [this](const Request&) {
            Response response;
            response.contentType = "application/json";
            // Gives the last published state without asking the session, so this handler does not
            // wait for _sessionMutex.
            response.body =
                _stream.state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return response;
        },
        HttpServer::Thread::Loop);
    server.route("GET", "/api/wallpaper", [this](const Request& request) {
        // Only a regular file of the directory itself: nothing else of the machine is served.
        const std::string name = request.parameter("name");
        // The check and the read below use one open directory, so both concern the same place even
        // if the path is replaced in between.
        const DeviceRoot::FileDescriptor directory = openWallpaperDirectory(_rootFd.get());
        if (!directory || !wallpaperFile(directory.get(), name))
            return Response::line(404, "no such wallpaper");
        const std::optional<std::vector<uint8_t>> bytes =
            DeviceRoot::readRegularAt(directory.get(), "/" + name, NSData::kMaxFileSize);
        if (!bytes) return Response::line(404, "no such wallpaper");
        Response response;
        response.contentType = "application/octet-stream";
        response.body.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return response;
    });
    server.route("GET", "/screenshot.png", [this](const Request&) {
        const std::optional<imageio::PixelBuffer> frame = _stream.frame();
        std::optional<std::vector<uint8_t>> png;
        // The PNG is made for each request from the frame the stream holds. No frame and a failed
        // encoding get the same 503.
        if (frame) png = imageio::PngEncoder::encode(*frame);
        if (!png) return Response::line(503, "no picture of the screen yet");
        Response response;
        response.contentType = "image/png";
        response.headers.emplace_back("Content-Disposition",
                                      "attachment; filename=\"lumiora.png\"");
        response.body.assign(reinterpret_cast<const char*>(png->data()), png->size());
        return response;
    });
    server.route("POST", "/api/photo", [&photos](const Request& request) {
        const PhotoUpload::Result result = photos.add(
            std::span(reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size()));
        // `text` holds the reason on a refusal and the stored path on success.
        if (result.status != 200) return Response::line(result.status, result.text);
        Response response;
        response.contentType = "application/json";
        response.body = nlohmann::json{{"ok", true}, {"path", result.text}}.dump();
        return response;
    });
    server.setRefusalText([](int status) -> std::string {
        switch (status) {
        case 400:
            return "malformed request";
        case 404:
            return "no such page: the device is at /";
        case 405:
            return "not a method this page takes";
        case 411:
            return "a body must come with its Content-Length";
        case 413:
            return "too large: a request may hold at most 64 MB";
        case 431:
            return "the request's head is too large";
        case 503:
            return "too many connections: close some and try again";
        default:
            return "refused (" + std::to_string(status) + ")";
        }
    });
}

// Installs a device if there is none, then binds, builds the server's parts, shows the first frame
// and serves until stopped. Returns 0 after an orderly stop; a failed start is thrown as SimError.
int ServeCommand::run(const DeviceInstaller& installer, const std::filesystem::path& root,
                      const Options& options) {
    if (!DeviceMarker::existsIn(root)) {
        // The URL is the first line of stdout: what the install prints goes to stderr.
        std::fflush(stdout);
        // Descriptor 1 itself is pointed at stderr, so output of child processes is diverted as
        // well as printf. The flush before it sends out text that was already meant for stdout.
        const int savedOutput = ::dup(1);
        ::dup2(2, 1);
        // Flushes while descriptor 1 still means stderr; buffered install output would otherwise
        // come out on stdout, ahead of the URL.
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

    HttpServer::Limits limits;
    limits.bodyBytes = PhotoUpload::kMaxPhotoBytes;
    HttpServer server(limits);
    // Listens on loopback only. `bound` is the real port, which differs from options.port when
    // that is 0, so the access rules and the URL are built from it.
    const int bound = server.bind("127.0.0.1", options.port);
    if (bound < 0)
        throw SimError("cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                       " (in use? --port 0 picks a free port)");
    PhotoUpload photos(root, options.uploadQuotaBytes);
    const ServeAccess access(bound);
    // Access comes first: an oversized photo from another site's page is refused for where it
    // comes from, not with 413.
    server.setHeadCheck([&access, &photos](const HttpServer::Request& request,
                                           size_t length) -> std::optional<HttpServer::Response> {
        if (std::optional<HttpServer::Response> refused = access.check(request)) return refused;
        if (request.method == "POST" && request.path == "/api/photo")
            if (std::optional<std::string> reason = photos.sizeRefusal(length))
                return HttpServer::Response::line(413, *reason);
        return std::nullopt;
    });
    // The page may be shown in no frame of another page, and runs only its own script.
    server.setDefaultHeaders({{"X-Frame-Options", "DENY"},
                              {"Content-Security-Policy",
                               "default-src 'self'; script-src 'self'; style-src 'self'; "
                               "img-src 'self' blob: data:; connect-src 'self'; "
                               "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"}});

    // Declared after the server, so that on leaving, `serve` is destroyed first, then the stream,
    // and last the server that the stream refers to.
    FrameStream stream(server);
    ServeCommand serve(root, marker.screen, stream);
    serve.routes(server, photos);
    {
        // A picture and a state exist before the URL is printed, so a page opened at once has
        // something to show. A session that failed to start is noticed here, when its pipe closes.
        std::lock_guard lock(serve._sessionMutex);
        serve.pushFrameLocked();
        serve.pushStateLocked();
        if (serve._sessionEnded) throw SimError("the device did not start");
        if (serve._animating) serve._motion.notify_all();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/";
    std::printf("%s\n", url.c_str());
    // Into a pipe, stdout is fully buffered; without the flush a script waiting for the URL would
    // wait until the program ends.
    std::fflush(stdout);
    if (options.open) {
        const char* argv[] = {"xdg-open", url.c_str(), nullptr};
        pid_t pid = 0;
        // Failing to start the browser is only reported, since the server works without it.
        if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            std::fprintf(stderr, "lumiora-sim: cannot run xdg-open; open %s by hand\n",
                         url.c_str());
    }

    // sigwait takes the blocked signal in an ordinary thread, so stop() is free of the limits on
    // code inside a signal handler.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // Returns once stopped, with every handler finished.
    server.run();
    // The stopper waits for a signal that may never come once the server ended by itself.
    if (stopper.joinable()) {
        // Sent to this one thread, where SIGTERM is blocked: it stays pending until sigwait takes
        // it, and does not end the process. If the thread has already had its signal, the join is
        // all that matters.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return 0;
}

} // namespace lumsim
