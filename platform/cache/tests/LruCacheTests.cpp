/*
 * Exercises the cache through its public calls: which keys survive, how many bytes are in use,
 * what the counters say, when values are destroyed, and how it holds up under several threads. The
 * single-threaded tests on ints use small budgets, so that each eviction can be worked out by
 * hand, and look at the survivors without changing their order. The test of destruction swaps in a
 * mutex that knows whether the current thread holds it, and values whose destructors report to the
 * test's own counters.
 */
#include <cache/LruCache.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cache {
namespace {

using Cache = LruCache<std::string, int>;

// The keys held, checked one by one without disturbing recency.
std::vector<std::string> held(const Cache& cache, const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    // The result follows the order of `keys`, not recency, and a held key that is not asked about
    // goes unnoticed.
    for (const auto& key : keys)
        if (cache.contains(key)) out.push_back(key);
    return out;
}

TEST(LruCache, DropsTheLeastRecentlyUsedUntilTheNewEntryFits) {
    Cache cache(10);
    cache.insert("a", 1, 4);
    cache.insert("b", 2, 4);
    cache.insert("c", 3, 4); // 12 > 10: "a" goes
    EXPECT_EQ(held(cache, {"a", "b", "c"}), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(cache.usedBytes(), 8u);
    cache.insert("d", 4, 9); // both go: 8 + 9, then 4 + 9, are over
    EXPECT_EQ(held(cache, {"a", "b", "c", "d"}), (std::vector<std::string>{"d"}));
    EXPECT_EQ(cache.usedBytes(), 9u);
}

TEST(LruCache, AHitRefreshesRecencyAndContainsDoesNot) {
    Cache cache(12);
    cache.insert("a", 1, 4);
    cache.insert("b", 2, 4);
    cache.insert("c", 3, 4);
    EXPECT_EQ(cache.find("a"), 1); // now "b" is the oldest
    EXPECT_TRUE(cache.contains("b"));
    // The budget of 12 is full and the order is now a, c, b, so the 4 bytes for "d" cost "b" its
    // place.
    cache.insert("d", 4, 4);
    EXPECT_EQ(held(cache, {"a", "b", "c", "d"}), (std::vector<std::string>{"a", "c", "d"}));
    // Inserting a key already held counts as using it.
    cache.insert("c", 30, 4);
    // The order is c, d, a after the insert above, so "a" is dropped, although it was hit earlier.
    cache.insert("e", 5, 4);
    EXPECT_EQ(held(cache, {"a", "c", "d", "e"}), (std::vector<std::string>{"c", "d", "e"}));
}

TEST(LruCache, InsertKeepsWhatIsHeldAndAssignReplacesIt) {
    Cache cache(10);
    EXPECT_EQ(cache.insert("a", 1, 4), 1);
    // The held value 1 comes back and the new cost of 6 is ignored with the new value, so 4 bytes
    // stay in use.
    EXPECT_EQ(cache.insert("a", 2, 6), 1);
    EXPECT_EQ(cache.usedBytes(), 4u);
    cache.assign("a", 3, 6);
    EXPECT_EQ(cache.find("a"), 3);
    EXPECT_EQ(cache.usedBytes(), 6u);
    EXPECT_EQ(cache.entryCount(), 1u);
    // The replaced entry's bytes are given back before room is made: "b" fits beside it.
    cache.insert("b", 4, 4);
    cache.assign("a", 5, 6);
    EXPECT_EQ(held(cache, {"a", "b"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cache.usedBytes(), 10u);
}

TEST(LruCache, AnEntryLargerThanTheBudgetIsReturnedAndNotKept) {
    Cache cache(10);
    cache.insert("a", 1, 4);
    EXPECT_EQ(cache.insert("big", 7, 11), 7);
    EXPECT_FALSE(cache.contains("big"));
    EXPECT_TRUE(cache.contains("a")); // nothing was dropped for it
    // Assigning one leaves the key holding nothing.
    cache.assign("a", 2, 11);
    // assign drops the old "a" before it looks at the size, so refusing 11 bytes still empties the
    // key.
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
    // Exactly the budget fits.
    cache.insert("b", 3, 4);
    // 4 + 10 is over the budget, so "b" goes; then 0 + 10 is not over it, since only a sum greater
    // than the budget evicts.
    cache.insert("whole", 8, 10);
    EXPECT_EQ(held(cache, {"b", "whole"}), (std::vector<std::string>{"whole"}));
}

TEST(LruCache, CountsHitsAndMissesAndARejectedEntryIsAMissLeftInPlace) {
    Cache cache(8);
    cache.insert("a", 1, 4);
    cache.insert("b", 2, 4);
    EXPECT_EQ(cache.find("a"), 1);
    EXPECT_EQ(cache.find("x"), std::nullopt);
    EXPECT_TRUE(cache.contains("b"));
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 1u);
    // "b" is rejected: a miss, and it stays the least recently used.
    EXPECT_EQ(cache.find("b", [](int v) { return v != 2; }), std::nullopt);
    EXPECT_EQ(cache.find("a", [](int v) { return v == 1; }), 1);
    EXPECT_EQ(cache.hits(), 2u);
    EXPECT_EQ(cache.misses(), 2u);
    // The accepted find put "a" in front, so the rejected "b" is the one that makes room.
    cache.insert("c", 3, 4);
    EXPECT_EQ(held(cache, {"a", "b", "c"}), (std::vector<std::string>{"a", "c"}));
    cache.removeAll();
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
    EXPECT_EQ(cache.hits(), 2u);
    EXPECT_EQ(cache.misses(), 2u);
}

TEST(LruCache, RemoveIfDropsWhatMatchesAndGivesItsBytesBack) {
    Cache cache(100);
    for (int i = 0; i < 6; ++i)
        cache.insert("k" + std::to_string(i), i, size_t(i + 1));
    // Values 0 to 5 cost 1 to 6 bytes, 21 in all; the odd ones give back 2 + 4 + 6 = 12, which
    // leaves 9.
    EXPECT_EQ(cache.removeIf([](const std::string&, int v) { return v % 2 == 1; }), 3u);
    EXPECT_EQ(held(cache, {"k0", "k1", "k2", "k3", "k4", "k5"}),
              (std::vector<std::string>{"k0", "k2", "k4"}));
    EXPECT_EQ(cache.usedBytes(), 1u + 3u + 5u);
}

// A mutex that counts how many this thread holds, so that a value's destructor can tell at
// once whether its cache frees it under the lock.
struct WatchedMutex {
    // Static, so a destructor can read it without reaching the cache's private mutex, and per
    // thread, so a lock held by another thread does not count.
    static thread_local int heldHere;
    std::mutex inner;
    void lock() {
        inner.lock();
        ++heldHere;
    }
    void unlock() {
        --heldHere;
        inner.unlock();
    }
};
thread_local int WatchedMutex::heldHere = 0;

// Declared ahead because the cache type names Counted and Counted holds a pointer to that cache
// type.
struct Counted;
using WatchedCache =
    LruCache<int, std::shared_ptr<Counted>, std::hash<int>, std::equal_to<int>, WatchedMutex>;

// A value whose destructor calls back into its cache, as a buffer that tells its owner it is
// gone does; under the lock that would deadlock.
struct Counted {
    WatchedCache* cache;
    int* frees;
    int* underLock;
    ~Counted() {
        ++*frees;
        // Under the lock the destructor only notes the fact: calling entryCount there would lock a
        // std::mutex this thread already holds, and the test could hang instead of failing.
        if (WatchedMutex::heldHere > 0)
            ++*underLock;
        else
            (void)cache->entryCount();
    }
};

TEST(LruCache, ValuesAreFreedAfterTheLockIsLetGo) {
    struct Case {
        const char* name;
        // Values destroyed by the time `act` returns, counting a new one that was not kept. Keys 1
        // and 2 start at one byte each, so inserting 9 bytes makes 11 and evicts one; assigning
        // 100 bytes to key 1 destroys both the old value and the new.
        int expectedFrees;
        std::function<void(WatchedCache&, const std::function<std::shared_ptr<Counted>()>&)> act;
    };
    const Case cases[] = {
        {"evicted by an insert", 1, [](auto& c, auto& make) { c.insert(9, make(), 9); }},
        {"replaced by assign", 1, [](auto& c, auto& make) { c.assign(1, make(), 1); }},
        {"an insert of a key held", 1, [](auto& c, auto& make) { c.insert(1, make(), 1); }},
        {"too large to keep", 1, [](auto& c, auto& make) { c.insert(9, make(), 100); }},
        {"assigned too large", 2, [](auto& c, auto& make) { c.assign(1, make(), 100); }},
        {"removeIf", 2, [](auto& c, auto&) { c.removeIf([](int, const auto&) { return true; }); }},
        {"removeAll", 2, [](auto& c, auto&) { c.removeAll(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int made = 0;
        int frees = 0;
        int underLock = 0;
        {
            WatchedCache cache(10);
            const auto make = [&] {
                ++made;
                return std::shared_ptr<Counted>(new Counted{&cache, &frees, &underLock});
            };
            cache.insert(1, make(), 1);
            cache.insert(2, make(), 1);
            test.act(cache, make);
            EXPECT_EQ(frees, test.expectedFrees);
            // The cache is emptied while it is still whole, because each value's destructor calls
            // entryCount on it and must not do so during the cache's own destruction.
            cache.removeAll();
        }
        // Equal counts mean that no value was leaked.
        EXPECT_EQ(frees, made);
        EXPECT_EQ(underLock, 0);
    }
}

TEST(LruCache, ConcurrentUseKeepsTheBudgetAndTheCounts) {
    LruCache<int, std::shared_ptr<int>> cache(64);
    constexpr int kThreads = 4, kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Seeded by the thread's index: each thread draws the same keys on every run, though
            // the interleaving varies.
            std::mt19937 random{unsigned(t)};
            for (int i = 0; i < kRounds; ++i) {
                const int key = int(random() % 32);
                if (auto found = cache.find(key)) {
                    // `found` holds its own shared_ptr, so the int stays alive even if another
                    // thread evicts the entry now.
                    EXPECT_EQ(**found, key);
                } else {
                    // Two threads can miss the same key together; the later insert keeps the
                    // earlier value, which is equal. All 32 keys would cost 144 bytes, so the
                    // budget of 64 forces evictions.
                    cache.insert(key, std::make_shared<int>(key), size_t(1 + key % 8));
                }
                EXPECT_LE(cache.usedBytes(), 64u);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Each round calls find exactly once, so hits and misses add up to 4 * 5000 = 20000.
    EXPECT_EQ(cache.hits() + cache.misses(), uint64_t(kThreads * kRounds));
    EXPECT_GT(cache.hits(), 0u);
    EXPECT_LE(cache.usedBytes(), 64u);
}

} // namespace
} // namespace cache
