// Preferences: what a read from memory, a write of the stored value and a durable write cost.
//
// The durable write is measured against a raw write of the same bytes (temporary file, write,
// fsync, rename, directory fsync) and against an SQLite upsert in WAL mode with
// synchronous=FULL, in the same run on the same file system; the ratios are printed at the end.
// The files go to $TMPDIR, else /tmp: point it at the disk you care about (a tmpfs makes fsync
// free and the ratios meaningless).
#include <Foundation/Preferences.h>
#include <testing/TemporaryDeviceRoot.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "com.zentrova.LumioraPrefs";

// The benchmark's device root, made once and removed at exit.
testsupport::TemporaryDeviceRoot& benchRoot() {
    static testsupport::TemporaryDeviceRoot root("lum-prefs-bench");
    return root;
}

// What the settings domain holds once SpringBoard has reported ten pages.
PropertyList::Dictionary domainContents(int64_t totalPages) {
    PropertyList pages = PropertyList::array();
    for (int i = 0; i < 10; ++i)
        pages.append("Wallpaper" + std::to_string(i));
    return {{"toggleLumiora", true}, {"totalPages", totalPages}, {"imageArray", pages}};
}

void seed(Preferences& prefs) {
    for (const auto& [key, value] : domainContents(10))
        if (!prefs.setValue(key, value, kDomain)) std::abort();
}

void BM_CachedRead(benchmark::State& state) {
    benchRoot();
    Preferences prefs;
    seed(prefs);
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.copyValue("toggleLumiora", kDomain));
    if (prefs.statistics().fileReads > 1) state.SkipWithError("reads went to the file");
}
BENCHMARK(BM_CachedRead);

void BM_UnchangedWrite(benchmark::State& state) {
    benchRoot();
    Preferences prefs;
    seed(prefs);
    const uint64_t writes = prefs.statistics().fileWrites;
    const PropertyList value = 10;
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.setValue("totalPages", value, kDomain));
    if (prefs.statistics().fileWrites != writes) state.SkipWithError("an unchanged write wrote");
}
BENCHMARK(BM_UnchangedWrite);

// Writes the file contents the plainest durable way: temporary file, write, fsync, rename,
// directory fsync.
class RawDurableWriter {
public:
    explicit RawDurableWriter(const std::string& dir)
        : _dir(dir), _file(dir + "/com.zentrova.LumioraPrefs.plist"), _temp(_file + ".tmp") {
        fs::create_directories(dir);
    }
    bool write(const PropertyList::Bytes& bytes) const {
        int fd = ::open(_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 &&
                  ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ok = ok && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(_temp.c_str(), _file.c_str()) == 0;
        int dfd = ::open(_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
        if (dfd >= 0) ::close(dfd);
        return ok;
    }

private:
    std::string _dir, _file, _temp;
};

// One key's upsert in an SQLite database in WAL mode with synchronous=FULL.
class SqliteWriter {
public:
    explicit SqliteWriter(const std::string& path) {
        if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) return;
        sqlite3_exec(_db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS prefs(domain TEXT, key TEXT, value BLOB,"
                     " PRIMARY KEY(domain, key));",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_db,
                           "INSERT INTO prefs(domain, key, value) VALUES(?1, ?2, ?3)"
                           " ON CONFLICT(domain, key) DO UPDATE SET value = excluded.value",
                           -1, &_upsert, nullptr);
    }
    ~SqliteWriter() {
        sqlite3_finalize(_upsert);
        sqlite3_close(_db);
    }
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    bool write(int64_t value) {
        if (!_upsert) return false;
        sqlite3_bind_text(_upsert, 1, kDomain, -1, SQLITE_STATIC);
        sqlite3_bind_text(_upsert, 2, "totalPages", -1, SQLITE_STATIC);
        sqlite3_bind_int64(_upsert, 3, value);
        const bool ok = sqlite3_step(_upsert) == SQLITE_DONE;
        sqlite3_reset(_upsert);
        return ok;
    }

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// A durable write of a changed value, with the two references run in the same iteration, one
// after the other in turns, so that the disk's ups and downs (other processes' I/O) hit all three
// alike.
// The counters are the medians of the per-iteration times and their ratios.
void BM_DurableWrite(benchmark::State& state) {
    benchRoot();
    Preferences prefs;
    seed(prefs);
    const RawDurableWriter raw(benchRoot().path() + "/raw");
    SqliteWriter sqlite(benchRoot().path() + "/prefs.sqlite");
    const PropertyList::Bytes contents[2] = {*PropertyList(domainContents(10)).toBinary(),
                                             *PropertyList(domainContents(11)).toBinary()};
    std::vector<double> prefsTimes, rawTimes, sqliteTimes;
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t value = 10 + (++n & 1);
        bool ok = true;
        // Each goes first, second and third in turn, so that none always follows the same one.
        for (int k = 0; k < 3; ++k) {
            const int which = static_cast<int>((n + k) % 3);
            const auto start = Clock::now();
            if (which == 0) ok = ok && prefs.setValue("totalPages", value, kDomain);
            if (which == 1) ok = ok && raw.write(contents[value - 10]);
            if (which == 2) ok = ok && sqlite.write(value);
            const double took = micros(start, Clock::now());
            (which == 0 ? prefsTimes : which == 1 ? rawTimes : sqliteTimes).push_back(took);
        }
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    const double p = median(prefsTimes), r = median(rawTimes), q = median(sqliteTimes);
    state.counters["prefs_us"] = p;
    state.counters["raw_us"] = r;
    state.counters["sqlite_us"] = q;
    state.counters["prefs/raw"] = r > 0 ? p / r : 0;
    state.counters["prefs/sqlite"] = q > 0 ? p / q : 0;
}
BENCHMARK(BM_DurableWrite)->UseRealTime()->MinTime(5.0);

// Keeps each benchmark's time per iteration (in nanoseconds) and counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const std::string name = run.benchmark_name();
            nanoseconds[name] =
                run.real_accumulated_time / static_cast<double>(run.iterations) * 1e9;
            for (const auto& [key, counter] : run.counters)
                counters[name + ":" + key] = counter.value;
        }
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> counters;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto find = [](const std::map<std::string, double>& values, const std::string& prefix,
                   const std::string& suffix) -> double {
        for (const auto& [key, value] : values)
            if (key.rfind(prefix, 0) == 0 && key.size() >= suffix.size() &&
                key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                return value;
        return 0;
    };
    std::printf("\nPreferences in %s\n", benchRoot().path().c_str());
    if (double t = find(reporter.nanoseconds, "BM_CachedRead", ""))
        std::printf("  cached read:      %8.0f ns   (target <= 1000 ns)\n", t);
    if (double t = find(reporter.nanoseconds, "BM_UnchangedWrite", ""))
        std::printf("  unchanged write:  %8.0f ns   (target <= 2000 ns)\n", t);
    if (double p = find(reporter.counters, "BM_DurableWrite", ":prefs_us")) {
        const double raw = find(reporter.counters, "BM_DurableWrite", ":raw_us");
        const double sqlite = find(reporter.counters, "BM_DurableWrite", ":sqlite_us");
        std::printf("  durable write:    %8.1f us (median)\n", p);
        std::printf("  raw write+fsync+rename+dir fsync of the same bytes: %.1f us -> ratio %.3fx "
                    "(target <= 1.2x)\n",
                    raw, raw > 0 ? p / raw : 0);
        std::printf("  SQLite WAL synchronous=FULL upsert: %.1f us -> ratio %.3fx\n", sqlite,
                    sqlite > 0 ? p / sqlite : 0);
    }
    return 0;
}
