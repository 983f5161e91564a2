// A thread of its own for one side of a comparison whose sides keep large state between turns.
//
// Two sides built one after the other on one thread do not start alike: the first gets a fresh
// heap and its data lies packed, the second is spread through what the first left behind (on the
// Cassowary benchmark the side built first re-solves about 15 % faster, whichever solver it is).
// On a lane of its own, a side allocates from its thread's own malloc arena. Lanes are pinned to
// the core of the thread that made the first of them, so that the caches are as warm as if one
// thread ran both sides, and each call is timed on the lane's own CPU time.
#pragma once

#include <sched.h>
#include <time.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace bench {

class Lane {
public:
    Lane() = default;
    ~Lane() {
        run([this] { _stop = true; });
        _thread.join();
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Runs `job` on the lane and waits for it; returns the lane's CPU time it took, in ns.
    double run(std::function<void()> job) {
        std::unique_lock lock(_mutex);
        _job = std::move(job);
        _done = false;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _done; });
        return _tookNs;
    }

private:
    static int core() {
        static const int first = sched_getcpu();
        return first;
    }

    static double cpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
    }

    void loop() {
        if (_core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(_core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        std::unique_lock lock(_mutex);
        while (!_stop) {
            _changed.wait(lock, [this] { return bool(_job); });
            const double start = cpuNs();
            _job();
            _tookNs = cpuNs() - start;
            _job = nullptr;
            _done = true;
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _job;
    bool _done = false;
    bool _stop = false;
    double _tookNs = 0;
    // Read on the thread that makes the lane, before the lane's own thread starts.
    const int _core = core();
    std::thread _thread{[this] { loop(); }};
};

} // namespace bench
