#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

// Threads kept for the work of a moment (a frame's image decodes, serve's PNG bands many times
// a second), so that no
// thread is made per task. The caller of run() claims tasks too and never waits for a helper
// that has not yet started one: on a loaded machine, helpers that are not scheduled cost
// nothing, and at worst the caller does every task itself. Several callers may run at once; a
// job waits behind the ones before it only for the helpers. Thread-safe.
class WorkerPool {
public:
    // The process's pool: one helper fewer than the machine has cores. Made on first use (its
    // threads start with the signal mask of the thread that first uses it) and never destroyed.
    static WorkerPool& shared();

    // Starts up to `helpers` threads; fewer when the system has no more to give.
    explicit WorkerPool(size_t helpers);
    // Waits for the tasks being run, then ends the helpers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t helpers() const { return _threads.size(); }

    // Calls task(0) .. task(count - 1), each once, on this thread and the helpers, and returns
    // when every call has returned. The first exception a task threw is thrown here, after that.
    void run(size_t count, const std::function<void(size_t)>& task);

private:
    struct Job {
        const std::function<void(size_t)>* task = nullptr;
        size_t count = 0;
        size_t claimed = 0;
        size_t finished = 0;
        // In the queue, for helpers to take from.
        bool queued = false;
        std::exception_ptr error;
        std::condition_variable done;
    };

    void help();
    // Takes the next task of `job` (caller holds _mutex): its index, and the job off the queue once
    // all of its tasks are taken.
    size_t claim_locked(Job& job);
    // Runs task `index` of `job` without the lock, then counts it finished.
    void runClaimed(std::unique_lock<std::mutex>& lock, Job& job, size_t index);

    std::mutex _mutex; // guards _queue, _stopping and each Job's claimed, finished, queued, error
    std::condition_variable _work;
    std::deque<Job*> _queue;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace foundation
