// `lumiora-sim serve` as a browser meets it, this program being the browser: it holds the page's
// WebSocket open, posts the page's commands and decodes every frame's pictures (libspng,
// TurboJPEG) as the browser's decoders would. What it times is the server side and the client's
// decode, not a real browser's paint. Each figure is printed with its ratio:
//
// - a home-screen drag, moves posted one after another as the page posts them: the time per
//   frame delivered and decoded, against the time per frame of the same drag rendered by a
//   SpringBoard of a copy of the device driven through its control channel alone, each move
//   drawn as serve draws it (the clock moved on, the move, a "changes" screenshot) (target: at
//   most 1/0.95, frames delivered at 0.95 of the rate they render at); and the bytes per frame
//   sent during the drag, against what the stream sent for the same frames before (PNGs of the
//   changed bands, base64 in JSON), measured on the reference's frames (target: at most 0.25x);
// - a click on the power disc of the Lumiora pane, from the release being posted (the disc acts
//   on the release; the press was posted and answered before, as a person's press comes a
//   moment before the release) to the changed frame received and decoded, against one render of
//   that frame (the pane, the disc just tapped) by the renderer in this process (target: at most
//   1.5x). The served device and the in-process one are two copies of the same device root. The
//   served figure holds what the device does for the click before it can draw (the toggle's
//   durable settings write); that part is measured on the in-process copy and shown as
//   click_handling_ms, so the rest (render, comparison with the last frame, encoding,
//   transport, decode) can be read off.
// - an idle page: the bytes the stream brings in 10 s of nothing happening, beyond its
//   keep-alives, against a budget of 1 kB (target: at most 1x the budget).

#include "Comparison.h"

#include "LUMHomeViewController.h"

#include <Foundation/WorkerPool.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/TouchDelivery.h>
#include <ImageIO/PngEncoder.h>
#include <Preferences/PreferencesHost.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>
#include <testing/SimProcess.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spng.h>
#include <turbojpeg.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Points of the 390 x 844 screen of a new device.
constexpr double kSettingsIcon[] = {241, 502};
constexpr double kLumioraRow[] = {111, 315};
constexpr double kPowerDisc[] = {195, 524};
constexpr double kScale = 3;
constexpr auto kIdle = std::chrono::seconds(10);
constexpr double kIdleBudgetBytes = 1024;
// The drag: from the right of the home screen to its left along one row, in this many moves.
constexpr double kDragFrom = 340, kDragTo = 40, kDragRow = 650;
constexpr int kDragMoves = 30;
// What the stream sent before for one changed rectangle: PNG bands of at most this many rows.
constexpr int kOldBandRows = 256;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "serve_bench: %s\n", what.c_str());
    std::exit(1);
}

// RGBA pixels of a PNG, as the page's createImageBitmap makes them.
bool decodePng(const uint8_t* data, size_t length) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t size = 0;
    bool ok = ctx && spng_set_png_buffer(ctx, data, length) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        std::vector<uint8_t> pixels(size);
        ok = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
        benchmark::DoNotOptimize(pixels.data());
    }
    spng_ctx_free(ctx);
    return ok;
}

bool decodeJpeg(const uint8_t* data, size_t length) {
    static thread_local tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, data, (unsigned long)length, &width, &height, &subsampling,
                            &colourspace) != 0)
        return false;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const bool ok = tjDecompress2(handle, data, (unsigned long)length, pixels.data(), width, 0,
                                  height, TJPF_RGBA, 0) == 0;
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

struct FrameBytes {
    double png = 0;
    double jpeg = 0;
};

// Every picture of a frame message decoded, side by side as a browser decodes them; false when
// the message is malformed. Adds its pictures' bytes by format to `bytes`.
bool decodeFrame(const std::string& message, FrameBytes& bytes) {
    const auto u16 = [&](size_t at) {
        return size_t(uint8_t(message[at])) | size_t(uint8_t(message[at + 1])) << 8;
    };
    if (message.size() < 8 || message[0] != 1) return false;
    const size_t count = u16(2);
    struct Picture {
        int format;
        const uint8_t* data;
        size_t length;
    };
    std::vector<Picture> pictures;
    size_t at = 8;
    for (size_t i = 0; i < count; ++i) {
        if (at + 14 > message.size()) return false;
        const int format = message[at + 8];
        const size_t length = u16(at + 10) | u16(at + 12) << 16;
        at += 14;
        if (at + length > message.size()) return false;
        pictures.push_back({format, reinterpret_cast<const uint8_t*>(message.data() + at), length});
        (format == 1 ? bytes.jpeg : bytes.png) += double(length);
        at += length;
    }
    if (at != message.size()) return false;
    std::atomic<bool> decoded{true};
    foundation::WorkerPool::shared().run(pictures.size(), [&](size_t i) {
        const Picture& picture = pictures[i];
        if (!(picture.format == 1 ? decodeJpeg(picture.data, picture.length)
                                  : decodePng(picture.data, picture.length)))
            decoded = false;
    });
    return decoded;
}

// The page's WebSocket, read on its own thread: frames decoded, the state kept, every byte
// counted.
class Stream {
public:
    explicit Stream(int port) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            fail("cannot connect to serve");
        const std::string upgrade = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        if (::send(_fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) != ssize_t(upgrade.size()))
            fail("cannot ask for the stream");
        _thread = std::thread([this] { read(); });
    }
    ~Stream() {
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }

    struct Counts {
        uint64_t frames = 0;
        uint64_t frameBytes = 0;
        uint64_t bytes = 0;
        uint64_t keepAliveBytes = 0;
        uint64_t lastFrameBytes = 0;
        FrameBytes pictureBytes;
        Clock::time_point lastFrameDecoded;
    };
    Counts counts() {
        std::lock_guard lock(_mutex);
        return _counts;
    }
    // Waits for a frame after the `frames`th; false after a minute without one.
    bool waitForFrameAfter(uint64_t frames) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return _counts.frames > frames; });
    }
    // Waits until the device has handled `commands` commands and nothing animates.
    void waitForRest(uint64_t commands) {
        std::unique_lock lock(_mutex);
        if (!_changed.wait_for(lock, std::chrono::minutes(1), [&] {
                return _state.is_object() && _state.value("commands", uint64_t(0)) >= commands &&
                       !_state.value("animating", true);
            }))
            fail("the device did not come to rest");
    }

private:
    void read() {
        std::string pending;
        bool upgraded = false;
        char chunk[1 << 16];
        while (true) {
            const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
            if (got <= 0) return;
            std::lock_guard lock(_mutex);
            _counts.bytes += uint64_t(got);
            pending.append(chunk, size_t(got));
            if (!upgraded) {
                const size_t end = pending.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                if (pending.compare(0, 12, "HTTP/1.1 101") != 0) fail("no WebSocket: " + pending);
                _counts.bytes -= end + 4;
                pending.erase(0, end + 4);
                upgraded = true;
            }
            // Whole frames, as a server sends them: never masked.
            while (pending.size() >= 2) {
                const int opcode = uint8_t(pending[0]) & 0x0F;
                uint64_t length = uint8_t(pending[1]) & 0x7F;
                size_t at = 2;
                if (length >= 126) {
                    const size_t width = length == 126 ? 2 : 8;
                    if (pending.size() < at + width) break;
                    length = 0;
                    for (size_t i = 0; i < width; ++i)
                        length = length << 8 | uint8_t(pending[at + i]);
                    at += width;
                }
                if (pending.size() < at + length) break;
                const std::string payload = pending.substr(at, size_t(length));
                pending.erase(0, at + size_t(length));
                if (opcode == 0x9) {
                    _counts.keepAliveBytes += at + length;
                } else if (opcode == 0x2) {
                    if (!decodeFrame(payload, _counts.pictureBytes))
                        fail("a frame does not decode");
                    ++_counts.frames;
                    _counts.frameBytes += payload.size();
                    _counts.lastFrameBytes = payload.size();
                    _counts.lastFrameDecoded = Clock::now();
                } else if (opcode == 0x1) {
                    _state = json::parse(payload, nullptr, false);
                }
            }
            _changed.notify_all();
        }
    }

    int _fd = -1;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    Counts _counts;
    json _state;
};

// A device installed once, served by `lumiora-sim serve`, with a copy of it for this process.
class Served {
public:
    Served() {
        char pattern[] = "/tmp/serve_bench_XXXXXX";
        if (!mkdtemp(pattern)) fail("cannot make a folder");
        _folder = pattern;
        const std::string install = std::string("'") + LUMSIM_EXECUTABLE + "' install --root '" +
                                    (_folder / "served").string() + "' --pages 3 > /dev/null";
        if (std::system(install.c_str()) != 0) fail("cannot install a device");
        fs::copy(_folder / "served", _folder / "here",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);

        int out[2];
        if (pipe(out) != 0) fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string root = (_folder / "served").string();
        const char* argv[] = {LUMSIM_EXECUTABLE, "serve", "--root", root.c_str(),
                              "--port",          "0",     nullptr};
        if (posix_spawn(&_pid, LUMSIM_EXECUTABLE, &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            fail("cannot start lumiora-sim serve");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string url;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            url += c;
        close(out[0]);
        const size_t colon = url.rfind(':');
        if (colon == std::string::npos) fail("serve printed no URL");
        _port = std::stoi(url.substr(colon + 1));
        _stream = std::make_unique<Stream>(_port);
        _client = std::make_unique<httplib::Client>("127.0.0.1", _port);
        _client->set_read_timeout(60, 0);
        _client->set_keep_alive(true);
        // As a browser's sockets are: a request's body never waits for the ack of its head.
        _client->set_tcp_nodelay(true);
    }
    ~Served() {
        _client.reset();
        _stream.reset();
        kill(_pid, SIGINT);
        int status = 0;
        waitpid(_pid, &status, 0);
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }

    Stream& stream() { return *_stream; }
    fs::path hereRoot() const { return _folder / "here"; }

    // One command of the page; the number of commands handled so far.
    uint64_t post(const json& command) {
        const httplib::Result result =
            _client->Post("/api/command", command.dump(), "application/json");
        if (!result || result->status != 200) fail("refused: " + command.dump());
        return ++_commands;
    }
    uint64_t touch(const char* phase, const double point[2]) {
        return post({{"cmd", "touch"}, {"phase", phase}, {"x", point[0]}, {"y", point[1]}});
    }
    void tap(const double point[2]) {
        touch("down", point);
        _stream->waitForRest(touch("up", point));
    }
    uint64_t commands() const { return _commands; }

private:
    fs::path _folder;
    pid_t _pid = -1;
    int _port = 0;
    uint64_t _commands = 0;
    std::unique_ptr<Stream> _stream;
    std::unique_ptr<httplib::Client> _client;
};

Served* g_served = nullptr;

// The bytes the stream sent before for `rect` of the frame: each band of kOldBandRows a PNG at
// zlib's fastest level, rows unfiltered, base64 in the frame event's JSON.
double oldFrameBytes(const imageio::PixelBuffer& part) {
    double bytes = 80;
    for (int top = 0; top < part.height(); top += kOldBandRows) {
        const int rows = std::min(kOldBandRows, part.height() - top);
        std::optional<imageio::PixelBuffer> band =
            imageio::PixelBuffer::allocate({part.width(), rows});
        for (int y = 0; y < rows; ++y)
            std::memcpy(band->row(y), part.row(top + y), size_t(part.stride()));
        const std::optional<std::vector<uint8_t>> png = imageio::PngEncoder::encode(
            *band, imageio::PngEncoder::kFastLevel, imageio::PngEncoder::Filter::None);
        if (!png) fail("the old encoding failed");
        bytes += 48 + double((png->size() + 2) / 3 * 4);
    }
    return bytes;
}

// A SpringBoard of the copy, driven through its control channel as serve's session drives it.
class Reference {
public:
    explicit Reference(const fs::path& root)
        : _host(testsupport::SimProcess::launch(root, "springboard")),
          _shot("/dev/shm/serve_bench_" + std::to_string(getpid())) {
        if (!_host || !_host->request({{"cmd", "ping"}}, std::chrono::seconds(60)))
            fail("cannot launch the reference SpringBoard");
        frame();
        _parts.clear();
    }
    ~Reference() {
        _host->quit();
        std::error_code ignored;
        fs::remove(_shot, ignored);
    }
    json ask(const json& command) {
        std::optional<json> answer = _host->request(command, std::chrono::seconds(60));
        if (!answer) fail("the reference did not answer " + command.dump());
        return *answer;
    }
    // One frame as serve draws it: the clock moved on by the real time since the last, then a
    // "changes" screenshot, read as serve reads it. Whether anything changed; the changed part
    // is kept for oldBytes().
    bool frame() {
        const Clock::time_point now = Clock::now();
        ask({{"cmd", "advance"},
             {"seconds", std::min(1.0, std::chrono::duration<double>(now - _last).count())}});
        _last = now;
        const json answer = ask({{"cmd", "screenshot"},
                                 {"path", _shot},
                                 {"format", "changes"},
                                 {"since", _tag},
                                 {"tag", _tag + 1}});
        ++_tag;
        if (!answer.contains("changed") || !answer["changed"].is_array()) return false;
        const json& changed = answer["changed"];
        const imageio::PixelSize size{changed[2].get<int>(), changed[3].get<int>()};
        std::optional<imageio::PixelBuffer> part = imageio::PixelBuffer::allocate(size);
        const int fd = ::open(_shot.c_str(), O_RDONLY | O_CLOEXEC);
        const bool read = part && fd >= 0 &&
                          ::read(fd, part->data(), part->byteCount()) == ssize_t(part->byteCount());
        if (fd >= 0) ::close(fd);
        if (!read) fail("cannot read the reference's frame");
        _parts.push_back(std::move(*part));
        return true;
    }
    // The old stream's bytes of the frames kept since the last call, and how many they were.
    std::pair<double, int> oldBytes() {
        double bytes = 0;
        for (const imageio::PixelBuffer& part : _parts)
            bytes += oldFrameBytes(part);
        const int frames = int(_parts.size());
        _parts.clear();
        return {bytes, frames};
    }

private:
    std::unique_ptr<testsupport::SimProcess> _host;
    std::string _shot;
    uint64_t _tag = 0;
    Clock::time_point _last = Clock::now();
    std::vector<imageio::PixelBuffer> _parts;
};

Reference* g_reference = nullptr;

double dragX(int move) {
    return kDragFrom + (kDragTo - kDragFrom) * (move + 1) / kDragMoves;
}

void BM_DragFrames(benchmark::State& state) {
    Served& served = *g_served;
    Reference& reference = *g_reference;
    double ourFrames = 0, ourBytes = 0, ourNs = 0, referenceFrames = 0, oldBytes = 0, oldFrames = 0;
    double jpegBytes = 0, pngBytes = 0, postNs = 0;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            // The last drag's frames, as the old stream would have sent them.
            const auto [bytes, frames] = reference.oldBytes();
            oldBytes += bytes;
            oldFrames += frames;
            // Both back on page 1 (Home over the home screen), at rest.
            served.stream().waitForRest(served.post({{"cmd", "home"}}));
            reference.ask({{"cmd", "home"}});
            reference.ask({{"cmd", "wait-idle"}});
            reference.frame();
            reference.oldBytes();
        },
        [&] {
            const double down[] = {kDragFrom, kDragRow};
            served.touch("down", down);
            const Stream::Counts before = served.stream().counts();
            const Clock::time_point start = Clock::now();
            for (int move = 0; move < kDragMoves; ++move) {
                const double at[] = {dragX(move), kDragRow};
                served.touch("move", at);
            }
            postNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            // Until the last move's frame has come and been decoded.
            Stream::Counts after = served.stream().counts();
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const Stream::Counts now = served.stream().counts();
                if (now.frames == after.frames) break;
                after = now;
            }
            ourFrames += double(after.frames - before.frames);
            ourBytes += double(after.frameBytes - before.frameBytes);
            jpegBytes += after.pictureBytes.jpeg - before.pictureBytes.jpeg;
            pngBytes += after.pictureBytes.png - before.pictureBytes.png;
            ourNs +=
                std::chrono::duration<double, std::nano>(after.lastFrameDecoded - start).count();
            const double up[] = {kDragTo, kDragRow};
            served.touch("up", up);
        },
        [&] {
            reference.ask({{"cmd", "touch"}, {"phase", "down"}, {"x", kDragFrom}, {"y", kDragRow}});
            for (int move = 0; move < kDragMoves; ++move) {
                reference.ask(
                    {{"cmd", "touch"}, {"phase", "move"}, {"x", dragX(move)}, {"y", kDragRow}});
                referenceFrames += reference.frame() ? 1 : 0;
            }
            reference.ask({{"cmd", "touch"}, {"phase", "up"}, {"x", kDragTo}, {"y", kDragRow}});
        },
        true);
    {
        const auto [bytes, frames] = reference.oldBytes();
        oldBytes += bytes;
        oldFrames += frames;
    }

    // Per frame: the drag's time over the frames it delivered or rendered.
    const double ourMsPerFrame = ourNs / ourFrames / 1e6;
    const double referenceMsPerFrame =
        turns.meanReferenceNs() * double(turns.referenceNs.size()) / referenceFrames / 1e6;
    state.counters["frames_per_move"] = ourFrames / double(turns.oursNs.size()) / kDragMoves;
    state.counters["delivered_ms_per_frame"] = ourMsPerFrame;
    state.counters["rendered_ms_per_frame"] = referenceMsPerFrame;
    state.counters["frame_kB"] = ourBytes / ourFrames / 1024;
    state.counters["old_frame_kB"] = oldBytes / oldFrames / 1024;
    state.counters["jpeg_kB"] = jpegBytes / ourFrames / 1024;
    // How long the moves took to be answered, apart from their frames' encoding and decoding.
    state.counters["move_answered_ms"] = postNs / double(turns.oursNs.size()) / kDragMoves / 1e6;
    state.counters["png_kB"] = pngBytes / ourFrames / 1024;
    bench::record(state, "drag: time per frame delivered vs per frame rendered",
                  ourMsPerFrame / referenceMsPerFrame, 1 / 0.95);
    bench::record(state, "drag: bytes per frame vs the old stream's (PNG bands, base64)",
                  (ourBytes / ourFrames) / (oldBytes / oldFrames), 0.25);
    served.stream().waitForRest(served.commands());
}

void BM_ClickToFrame(benchmark::State& state) {
    Served& served = *g_served;
    static bool inPane = false;
    if (!inPane) {
        // From the first page, where the Settings icon is.
        served.stream().waitForRest(served.post({{"cmd", "home"}}));
        served.tap(kSettingsIcon);
        served.tap(kLumioraRow);
        inPane = true;
    }
    // The same pane, the disc just tapped, in this process.
    CAMediaTimeSetManual(true);
    PreferencesHost host;
    host.launch();
    HostRunLoop loop(host.window());
    host.pushViewController(LUMHomeViewController::alloc()->init());
    loop.advance(2);
    TouchDelivery::tap(host.window(), {kPowerDisc[0], kPowerDisc[1]});
    loop.advance(HostRunLoop::kFrameSeconds);
    // Twice: a picture drawn once keeps no upright copy; the second frame keeps them.
    for (int frame = 0; frame < 2; ++frame)
        if (!render::Renderer::renderView(host.window(), kScale)) fail("the renderer drew nothing");

    std::future<uint64_t> release;
    double frameBytes = 0;
    double handlingNs = 0;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            if (release.valid()) served.stream().waitForRest(release.get());
            served.stream().waitForRest(served.touch("down", kPowerDisc));
            // The reference's frame is the one after a click too. What the click itself costs
            // the device (its durable settings write) is shown apart: it is in the served
            // figure, not in the render.
            loop.advance(1);
            const Clock::time_point start = Clock::now();
            TouchDelivery::tap(host.window(), {kPowerDisc[0], kPowerDisc[1]});
            loop.runPendingWork();
            handlingNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            loop.advance(HostRunLoop::kFrameSeconds);
        },
        [&] {
            const uint64_t before = served.stream().counts().frames;
            release =
                std::async(std::launch::async, [&] { return served.touch("up", kPowerDisc); });
            if (!served.stream().waitForFrameAfter(before)) fail("no frame after the click");
            frameBytes += double(served.stream().counts().lastFrameBytes);
        },
        [&] {
            auto pixels = render::Renderer::renderView(host.window(), kScale);
            benchmark::DoNotOptimize(pixels->data());
        },
        true);
    if (release.valid()) served.stream().waitForRest(release.get());
    state.counters["click_to_frame_ms"] = turns.meanOursNs() / 1e6;
    state.counters["render_ms"] = turns.meanReferenceNs() / 1e6;
    state.counters["frame_kB"] = frameBytes / double(turns.oursNs.size()) / 1024;
    state.counters["click_handling_ms"] = handlingNs / double(turns.oursNs.size()) / 1e6;
    bench::record(state, "click on the disc to its frame decoded vs one render of that frame",
                  turns.medianRatio(), 1.5);
    CAMediaTimeSetManual(false);
}

void BM_IdleBytes(benchmark::State& state) {
    Served& served = *g_served;
    served.stream().waitForRest(served.commands());
    double beyond = 0, keepAlive = 0;
    for (auto _ : state) {
        const Stream::Counts before = served.stream().counts();
        std::this_thread::sleep_for(kIdle);
        const Stream::Counts after = served.stream().counts();
        keepAlive = double(after.keepAliveBytes - before.keepAliveBytes);
        beyond = double(after.bytes - before.bytes) - keepAlive;
    }
    state.counters["bytes_beyond_keep_alives"] = beyond;
    state.counters["keep_alive_bytes"] = keepAlive;
    bench::record(state, "idle page, bytes in 10 s beyond keep-alives vs a 1 kB budget",
                  beyond / kIdleBudgetBytes, 1.0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Served served;
    g_served = &served;
    Reference reference(served.hereRoot());
    g_reference = &reference;
    // This process's own device: the copy, so that its taps change nothing the server reads.
    setenv("DEVICE_ROOT", served.hereRoot().c_str(), 1);
    PreferencesHost::registerClasses();
    std::printf("a served device and its copy at %s; %u cores\n", served.hereRoot().c_str(),
                std::thread::hardware_concurrency());
    benchmark::RegisterBenchmark("serve/drag_frames", BM_DragFrames)
        ->Iterations(8)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serve/click_to_frame", BM_ClickToFrame)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serve/idle_10s", BM_IdleBytes)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
