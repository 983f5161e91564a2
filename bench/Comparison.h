// Our code against its reference inside one benchmark: both run in turns within each iteration,
// alternating which goes first, so that both see the same machine and neither always finds the
// caches warmed by the other. Each comparison's ratio is kept and printed by main at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Turns {
    std::vector<double> oursNs;
    std::vector<double> referenceNs;

    double ratioOfSums() const {
        double ours = 0, reference = 0;
        for (size_t i = 0; i < oursNs.size(); ++i) {
            ours += oursNs[i];
            reference += referenceNs[i];
        }
        return reference > 0 ? ours / reference : 0;
    }
    // The median of the per-iteration ratios: each pair runs back to back, so load from other
    // processes mostly cancels out within a pair, and the median drops the pairs it did not.
    double medianRatio() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < oursNs.size(); ++i)
            if (referenceNs[i] > 0) ratios.push_back(oursNs[i] / referenceNs[i]);
        if (ratios.empty()) return 0;
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2),
                         ratios.end());
        return ratios[ratios.size() / 2];
    }
    double meanOursNs() const { return mean(oursNs); }
    double meanReferenceNs() const { return mean(referenceNs); }

private:
    static double mean(const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    }
};

// Runs `prepare` untimed, then `ours` and `reference` once each, every iteration. With
// `manualTime` the iteration's time is the two runs' (for benchmarks registered UseManualTime).
template <class Prepare, class Ours, class Reference>
Turns runInTurns(benchmark::State& state, Prepare prepare, Ours ours, Reference reference,
                 bool manualTime = false) {
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    Turns turns;
    bool oursFirst = true;
    for (auto _ : state) {
        prepare();
        double o = 0, r = 0;
        if (oursFirst) {
            o = timed(ours);
            r = timed(reference);
        } else {
            r = timed(reference);
            o = timed(ours);
        }
        oursFirst = !oursFirst;
        turns.oursNs.push_back(o);
        turns.referenceNs.push_back(r);
        if (manualTime) state.SetIterationTime((o + r) / 1e9);
    }
    return turns;
}

struct Comparison {
    std::string name;
    double ratio;
    double target;
};

// The target of a ratio printed only to explain another: it is never met or missed.
inline constexpr double kNoTarget = std::numeric_limits<double>::infinity();

inline std::vector<Comparison>& comparisons() {
    static std::vector<Comparison> all;
    return all;
}

// Keeps a comparison's ratio, replacing an earlier one of the same name: Google Benchmark calls
// a benchmark several times while it sizes the run, and the last call counts. Also shows it,
// with the target, among the benchmark's counters.
inline void record(benchmark::State& state, const std::string& name, double ratio, double target) {
    state.counters["ratio"] = ratio;
    if (target != kNoTarget) state.counters["target"] = target;
    for (Comparison& c : comparisons())
        if (c.name == name) {
            c = {name, ratio, target};
            return;
        }
    comparisons().push_back({name, ratio, target});
}

enum class Ratio { Median, OfSums };

// runInTurns without a preparation step, shown in microseconds, and recorded.
template <class Ours, class Reference>
void compareMicroseconds(benchmark::State& state, const std::string& name, double target, Ours ours,
                         Reference reference, Ratio ratio) {
    const Turns turns = runInTurns(
        state, [] {}, ours, reference);
    state.counters["ours_us"] = turns.meanOursNs() / 1e3;
    state.counters["reference_us"] = turns.meanReferenceNs() / 1e3;
    record(state, name, ratio == Ratio::Median ? turns.medianRatio() : turns.ratioOfSums(), target);
}

// What a user waits for or holds in one measured operation, as it is, beside the ratios that
// compare it: the figure the user sees.
struct Figure {
    std::string name;
    double value;
    std::string unit;
};

inline std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

// Keeps a figure, replacing an earlier one of the same name (see record).
inline void recordFigure(const std::string& name, double value, const std::string& unit) {
    for (Figure& f : figures())
        if (f.name == name) {
            f = {name, value, unit};
            return;
        }
    figures().push_back({name, value, unit});
}

// One line per comparison, after the benchmarks have run, then one per figure.
inline void printComparisons() {
    size_t width = 0;
    for (const Comparison& c : comparisons())
        width = std::max(width, c.name.size());
    for (const Comparison& c : comparisons())
        if (c.target == kNoTarget)
            std::printf("ratio %-*s %.3fx (no target)\n", int(width), c.name.c_str(), c.ratio);
        else
            std::printf("ratio %-*s %.3fx (target <= %gx) %s\n", int(width), c.name.c_str(),
                        c.ratio, c.target, c.ratio <= c.target ? "met" : "MISSED");
    for (const Figure& f : figures())
        std::printf("seen  %-*s %.2f %s\n", int(width), f.name.c_str(), f.value, f.unit.c_str());
}

// The console reporter, keeping each benchmark's adjusted real time by name (in its own unit; 0
// for one that did not run), for ratios between benchmarks registered apart: `finish` prints
// them at the end, then come the comparisons.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    using Times = std::map<std::string, double>;

    explicit TimesReporter(std::function<void(Times)> finish) : _finish(std::move(finish)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred) _times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        _finish(_times);
        printComparisons();
    }

private:
    std::function<void(Times)> _finish;
    Times _times;
};

} // namespace bench
