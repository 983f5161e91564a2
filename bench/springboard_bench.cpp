// SpringBoard as a user starts it, with the tweak on and a 12-megapixel wallpaper on every page:
// a device root of 100 pages against one of 1 page, launched in turns through `lumiora-sim
// launch`, with the ratio printed of
// - the host's resident memory once it answers its first control line (target: at most 1.1x),
//   and
// - the time from starting the host to that first answer (target: at most 1.2x), the answer to
//   a command that costs the same whatever the page count (advancing the clock by nothing).
// Every page's wallpaper is a distinct file (the same photo, each with its own comment
// segment), so that no two share a digest.

#include "Comparison.h"
#include "PhotoMaker.h"

#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kManyPages = 100;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "springboard_bench: %s\n", what.c_str());
    std::exit(1);
}

void run(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += "'" + a + "' ";
    if (std::system((line + "> /dev/null").c_str()) != 0) fail("failed: " + line);
}

// A started `lumiora-sim launch`, its control channel as two pipes.
struct Launch {
    pid_t pid = -1;
    int in = -1;  // we write control lines here
    int out = -1; // and read answers here

    explicit Launch(const fs::path& root) {
        int toHost[2], fromHost[2];
        if (pipe(toHost) != 0 || pipe(fromHost) != 0) fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
        posix_spawn_file_actions_addclose(&actions, toHost[1]);
        posix_spawn_file_actions_addclose(&actions, fromHost[0]);
        const std::string rootArg = root.string();
        const char* argv[] = {LUMSIM_EXECUTABLE, "launch",      "--root",
                              rootArg.c_str(),   "springboard", nullptr};
        if (posix_spawn(&pid, LUMSIM_EXECUTABLE, &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            fail("cannot start lumiora-sim");
        posix_spawn_file_actions_destroy(&actions);
        close(toHost[0]);
        close(fromHost[1]);
        in = toHost[1];
        out = fromHost[0];
    }

    void send(const std::string& line) const {
        const std::string l = line + "\n";
        if (write(in, l.data(), l.size()) != ssize_t(l.size())) fail("cannot write to the host");
    }
    std::string answer() const {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // The SpringBoard process lumiora-sim started.
    pid_t host() const {
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                               "/children");
        pid_t child = -1;
        children >> child;
        return child;
    }
    ~Launch() {
        send(R"({"cmd":"quit"})");
        close(in);
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

// Resident memory of a process, in bytes.
double residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// A device root with the tweak on and `pages` pages, each with its own 12-megapixel wallpaper.
struct Device {
    testsupport::TemporaryDirectory root{"springboard_bench"};

    Device(int pages, const std::vector<uint8_t>& photo) {
        run({LUMSIM_EXECUTABLE, "install", "--root", root.path().string(), "--pages", "1"});
        run({LUMSIM_EXECUTABLE, "defaults", "--root", root.path().string(), "write",
             "com.zentrova.LumioraPrefs", "toggleLumiora", "-bool", "YES"});
        {
            Launch launch(root.path());
            for (int i = 1; i < pages; ++i) {
                launch.send(R"({"cmd":"add-page"})");
                launch.answer();
            }
        }
        for (int page = 0; page < pages; ++page) {
            // SOI, then a comment naming the page, then the rest of the photo.
            const std::string note = "page " + std::to_string(page);
            std::vector<uint8_t> bytes(photo.begin(), photo.begin() + 2);
            bytes.insert(bytes.end(), {0xFF, 0xFE, 0, uint8_t(note.size() + 2)});
            bytes.insert(bytes.end(), note.begin(), note.end());
            bytes.insert(bytes.end(), photo.begin() + 2, photo.end());
            if (!testsupport::writeHostFile(
                    root / ("var/NUV/Zentrova/Lumiora/Wallpaper" + std::to_string(page) + ".png"),
                    bytes))
                fail("cannot write a wallpaper");
        }
        // One launch first, so that the tweak has counted the pages and the files are cached.
        Launch warm(root.path());
        warm.send(R"({"cmd":"dump"})");
        if (warm.answer().find("\"ok\":true") == std::string::npos) fail("the host did not answer");
    }
};

Device* g_one = nullptr;
Device* g_many = nullptr;

struct Measure {
    std::vector<double> rss;
    double launch(const Device& device) {
        const auto start = std::chrono::steady_clock::now();
        Launch launch(device.root.path());
        // An answer of the same size whatever the page count (a dump would grow with it).
        launch.send(R"({"cmd":"advance","seconds":0})");
        const std::string answer = launch.answer();
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        if (answer.find("\"ok\":true") == std::string::npos) fail("the host did not answer");
        rss.push_back(residentBytes(launch.host()));
        return ns;
    }
    double median() {
        std::sort(rss.begin(), rss.end());
        return rss.empty() ? 0 : rss[rss.size() / 2];
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Launch(benchmark::State& state) {
    Measure many, one;
    std::vector<double> manyNs, oneNs;
    bool manyFirst = true;
    for (auto _ : state) {
        if (manyFirst) {
            manyNs.push_back(many.launch(*g_many));
            oneNs.push_back(one.launch(*g_one));
        } else {
            oneNs.push_back(one.launch(*g_one));
            manyNs.push_back(many.launch(*g_many));
        }
        manyFirst = !manyFirst;
    }
    const double manyRss = many.median(), oneRss = one.median();
    state.counters["rss_100_MiB"] = manyRss / (1 << 20);
    state.counters["rss_1_MiB"] = oneRss / (1 << 20);
    state.counters["launch_100_ms"] = median(manyNs) / 1e6;
    state.counters["launch_1_ms"] = median(oneNs) / 1e6;
    bench::record(state, "SpringBoard resident memory, 100 pages vs 1", manyRss / oneRss, 1.1);
    bench::record(state, "SpringBoard launch to first answer, 100 pages vs 1",
                  median(manyNs) / median(oneNs), 1.2);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<uint8_t> photo = bench::makePhoto(4032, 3024, 1);
    Device one(1, photo), many(kManyPages, photo);
    g_one = &one;
    g_many = &many;
    std::printf("wallpapers: 4032 x 3024 JPEG of %zu bytes; 1 page against %d\n", photo.size(),
                kManyPages);
    benchmark::RegisterBenchmark("springboard/launch", BM_Launch)
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
