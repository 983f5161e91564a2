#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(DispatchOnce, ConcurrentFirstCallsRunTheBlockOnce) {
    // The token of this run alone (not static), so that a repeated run starts afresh.
    dispatch_once_t once;
    std::atomic<int> runs{0};
    std::atomic<int> sawDone{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            dispatch_once(&once, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                runs++;
                done = true;
            });
            if (done) sawDone++; // nobody returns before the block has finished
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawDone.load(), 8);
}
