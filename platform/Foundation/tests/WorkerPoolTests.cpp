// The pool behind serve's PNG bands: every task once, a caller that finishes alone when the
// helpers are taken, failures handed back to the caller.
#include <Foundation/WorkerPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace foundation::detail {
namespace {

TEST(WorkerPoolTest, EveryTaskRunsOnceWhateverTheHelpersAndCallers) {
    struct Case {
        size_t helpers;
        size_t tasks;
    };
    for (const Case c : {Case{0, 5}, Case{3, 0}, Case{3, 1}, Case{3, 2}, Case{4, 200}}) {
        SCOPED_TRACE(::testing::Message() << c.helpers << " helpers, " << c.tasks << " tasks");
        WorkerPool pool(c.helpers);
        EXPECT_EQ(pool.helpers(), c.helpers);
        // Three callers at once, each many times over.
        std::vector<std::thread> callers;
        std::vector<std::vector<std::atomic<int>>> runs(3);
        for (auto& counts : runs)
            counts = std::vector<std::atomic<int>>(c.tasks);
        for (size_t caller = 0; caller < 3; ++caller)
            callers.emplace_back([&, caller] {
                for (int round = 0; round < 20; ++round)
                    pool.run(c.tasks, [&](size_t i) { ++runs[caller][i]; });
            });
        for (std::thread& caller : callers)
            caller.join();
        for (size_t caller = 0; caller < 3; ++caller)
            for (size_t i = 0; i < c.tasks; ++i)
                ASSERT_EQ(runs[caller][i], 20) << "caller " << caller << ", task " << i;
    }
}

TEST(WorkerPoolTest, ACallerFinishesByItselfWhileEveryHelperIsBusy) {
    WorkerPool pool(2);
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    // Three tasks that wait to be let go: both helpers and that job's caller are held.
    std::thread held([&] {
        pool.run(3, [&](size_t) {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 3; }));
    }
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<int> here{0};
    pool.run(50, [&](size_t) {
        if (std::this_thread::get_id() == self) ++here;
    });
    EXPECT_EQ(here, 50) << "no helper was free: the caller did every task";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    held.join();
}

TEST(WorkerPoolTest, TheFirstFailureReachesTheCallerAfterEveryTaskHasRun) {
    WorkerPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.run(40,
                          [&](size_t i) {
                              ++ran;
                              if (i % 7 == 3) throw std::runtime_error("band " + std::to_string(i));
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran, 40);
    // The pool goes on working.
    std::atomic<int> after{0};
    pool.run(10, [&](size_t) { ++after; });
    EXPECT_EQ(after, 10);
}

} // namespace
} // namespace foundation::detail
