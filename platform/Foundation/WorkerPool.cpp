#include <Foundation/WorkerPool.h>

#include <algorithm>
#include <system_error>

namespace foundation {

WorkerPool& WorkerPool::shared() {
    // Never destroyed: a helper may still wait on it while the process exits.
    static WorkerPool* pool = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()) - 1);
    return *pool;
}

WorkerPool::WorkerPool(size_t helpers) {
    _threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            _threads.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            break; // those started share the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _work.notify_all();
    for (std::thread& thread : _threads)
        thread.join();
}

size_t WorkerPool::claim_locked(Job& job) {
    const size_t index = job.claimed++;
    if (job.claimed == job.count && job.queued) {
        _queue.erase(std::find(_queue.begin(), _queue.end(), &job));
        job.queued = false;
    }
    return index;
}

void WorkerPool::runClaimed(std::unique_lock<std::mutex>& lock, Job& job, size_t index) {
    lock.unlock();
    std::exception_ptr error;
    try {
        (*job.task)(index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !job.error) job.error = error;
    // The caller may return, and the job go, as soon as the lock is let go after this.
    if (++job.finished == job.count) job.done.notify_all();
}

void WorkerPool::help() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _work.wait(lock, [&] { return _stopping || !_queue.empty(); });
        // Jobs still queued at the end have callers, which finish them.
        if (_stopping) return;
        Job& job = *_queue.front();
        const size_t index = claim_locked(job);
        // Each helper wakes the next while tasks are left, so that the caller does not pay for
        // waking them all before its own first task.
        if (job.queued) _work.notify_one();
        runClaimed(lock, job, index);
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    Job job;
    job.task = &task;
    job.count = count;
    std::unique_lock lock(_mutex);
    job.queued = count > 1 && !_threads.empty();
    if (job.queued) {
        _queue.push_back(&job);
        lock.unlock();
        _work.notify_one();
        lock.lock();
    }
    while (job.claimed < job.count)
        runClaimed(lock, job, claim_locked(job));
    job.done.wait(lock, [&] { return job.finished == job.count; });
    if (job.error) std::rethrow_exception(job.error);
}

} // namespace foundation
