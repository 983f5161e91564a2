// `lumiora-sim serve` as a browser meets it, this program being the browser: it holds the page's
// event stream open, posts the page's commands and decodes every frame's PNGs (libspng) as the
// browser's decoder would. What it times is the server side and the client's decode, not a real
// browser's paint. Two figures, each printed with its ratio:
//
// - a click on the power disc of the Lumiora pane, from the release being posted (the disc acts
//   on the release; the press was posted and answered before, as a person's press comes a
//   moment before the release) to the changed frame received and decoded, against one render of
//   that frame (the pane, the disc just tapped) by the renderer in this process (target: at most
//   2x). The served device and the in-process one are two copies of the same device root. The
//   served figure holds what the device does for the click before it can draw (the toggle's
//   durable settings write); that part is measured on the in-process copy and shown as
//   click_handling_ms, so the rest (render, comparison with the last frame, PNG, transport,
//   decode) can be read off.
// - an idle page: the bytes the event stream brings in 10 s of nothing happening, beyond its
//   keep-alive comments, against a budget of 1 kB (target: at most 1x the budget).

#include "Comparison.h"

#include "LUMHomeViewController.h"

#include <HostKit/HostRunLoop.h>
#include <HostKit/TouchDelivery.h>
#include <Preferences/PreferencesHost.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spng.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <spawn.h>
#include <string>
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

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "serve_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string base64Decode(const std::string& text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uint8_t(alphabet[i])] = i;
        return t;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = table[uint8_t(c)];
        if (v < 0) continue;
        bits = bits << 6 | uint32_t(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// RGBA pixels of a PNG, as the page's createImageBitmap makes them.
bool decodePng(const std::string& png) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t size = 0;
    bool ok = ctx && spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        std::vector<uint8_t> pixels(size);
        ok = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
        benchmark::DoNotOptimize(pixels.data());
    }
    spng_ctx_free(ctx);
    return ok;
}

// The page's event stream, read on its own thread: frames decoded, the state kept, every byte
// counted.
class EventStream {
public:
    explicit EventStream(int port) : _client("127.0.0.1", port) {
        _client.set_read_timeout(60, 0);
        _thread = std::thread([this] {
            _client.Get("/events", [this](const char* data, size_t length) {
                take(std::string(data, length));
                return true;
            });
        });
    }
    ~EventStream() {
        _client.stop();
        _thread.join();
    }

    struct Counts {
        uint64_t frames = 0;
        uint64_t bytes = 0;
        uint64_t keepAliveBytes = 0;
        uint64_t lastFrameBytes = 0;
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
    void take(const std::string& chunk) {
        std::lock_guard lock(_mutex);
        _counts.bytes += chunk.size();
        _pending += chunk;
        for (size_t end; (end = _pending.find("\n\n")) != std::string::npos;) {
            const std::string event = _pending.substr(0, end + 2);
            _pending.erase(0, end + 2);
            if (event.front() == ':') {
                _counts.keepAliveBytes += event.size();
                continue;
            }
            const size_t data = event.find("data: ");
            if (data == std::string::npos) continue;
            const json body = json::parse(event.substr(data + 6), nullptr, false);
            if (event.starts_with("event: frame")) {
                for (const json& patch : body.value("patches", json::array()))
                    if (!decodePng(base64Decode(patch.value("png", ""))))
                        fail("a frame's PNG does not decode");
                ++_counts.frames;
                _counts.lastFrameBytes = event.size();
                _counts.lastFrameDecoded = Clock::now();
            } else if (event.starts_with("event: state")) {
                _state = body;
            }
        }
        _changed.notify_all();
    }

    httplib::Client _client;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _pending;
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
        _stream = std::make_unique<EventStream>(_port);
    }
    ~Served() {
        _stream.reset();
        kill(_pid, SIGINT);
        int status = 0;
        waitpid(_pid, &status, 0);
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }

    EventStream& stream() { return *_stream; }
    fs::path hereRoot() const { return _folder / "here"; }

    // One command of the page; the number of commands handled so far.
    uint64_t post(const json& command) {
        httplib::Client client("127.0.0.1", _port);
        client.set_read_timeout(60, 0);
        const httplib::Result result =
            client.Post("/api/command", command.dump(), "application/json");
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
    std::unique_ptr<EventStream> _stream;
};

Served* g_served = nullptr;

void BM_ClickToFrame(benchmark::State& state) {
    Served& served = *g_served;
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
                  turns.medianRatio(), 2.0);
    CAMediaTimeSetManual(false);
}

void BM_IdleBytes(benchmark::State& state) {
    Served& served = *g_served;
    served.stream().waitForRest(served.commands());
    double beyond = 0, keepAlive = 0;
    for (auto _ : state) {
        const EventStream::Counts before = served.stream().counts();
        std::this_thread::sleep_for(kIdle);
        const EventStream::Counts after = served.stream().counts();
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
    // This process's own device: the copy, so that its taps change nothing the server reads.
    setenv("DEVICE_ROOT", served.hereRoot().c_str(), 1);
    PreferencesHost::registerClasses();
    served.tap(kSettingsIcon);
    served.tap(kLumioraRow);
    std::printf("a served device and its copy at %s; %u cores\n", served.hereRoot().c_str(),
                std::thread::hardware_concurrency());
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
