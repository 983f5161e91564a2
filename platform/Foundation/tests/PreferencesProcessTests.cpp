// Preferences across processes: each child is a fork that uses its own Preferences instance (or
// the inherited shared one, with whatever the parent had cached) and reports through its exit
// status or a pipe.
#include <Foundation/Preferences.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TemporaryDeviceRoot;

namespace {

constexpr const char* kDomain = "com.zentrova.LumioraPrefs";
const std::string kDir = Preferences::kDirectory;
const std::string kFile = kDir + "/com.zentrova.LumioraPrefs.plist";

// Runs `body` in a forked child; the child exits with what it returns.
template <class Body>
pid_t spawn(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 100;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One byte at a time through a pipe pair, to run two processes in lock step.
struct Channel {
    int toChild[2];
    int toParent[2];
    Channel() {
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
    }
    ~Channel() {
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
            ::close(fd);
    }
    static bool send(int fd, uint8_t b) { return ::write(fd, &b, 1) == 1; }
    static int receive(int fd) {
        uint8_t b;
        return ::read(fd, &b, 1) == 1 ? b : -1;
    }
};

TEST(PreferencesProcesses, AWriteIsVisibleToAnotherProcessAsSoonAsItReturns) {
    TemporaryDeviceRoot root;
    // The parent's shared instance has the domain cached before the child exists, so the child
    // starts with a cache it must not trust blindly.
    Preferences& shared = Preferences::shared();
    ASSERT_TRUE(shared.setValue("n", -1, kDomain));
    ASSERT_EQ(shared.copyValue("n", kDomain), PropertyList(-1));

    constexpr int kRounds = 200;
    Channel ch;
    pid_t child = spawn([&] {
        Preferences& prefs = Preferences::shared();
        for (int i = 0; i < kRounds; ++i) {
            // Parent wrote i: read it at once.
            if (Channel::receive(ch.toChild[0]) < 0) return 2;
            std::optional<PropertyList> v = prefs.copyValue("n", kDomain);
            if (!v || v->integerValue() != i) return 3;
            // Answer by writing -i - 2 (same encoded size as many of the parent's values).
            if (!prefs.setValue("n", -i - 2, kDomain)) return 4;
            if (!Channel::send(ch.toParent[1], 1)) return 5;
        }
        return 0;
    });
    ASSERT_GT(child, 0);
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(shared.setValue("n", i, kDomain));
        ASSERT_TRUE(Channel::send(ch.toChild[1], 1));
        ASSERT_EQ(Channel::receive(ch.toParent[0]), 1) << "round " << i;
        ASSERT_EQ(shared.copyValue("n", kDomain), PropertyList(-i - 2)) << "round " << i;
    }
    EXPECT_EQ(waitFor(child), 0);
}

TEST(PreferencesProcesses, TwoWritersOfOneDomainLoseNoWrite) {
    TemporaryDeviceRoot root;
    constexpr int kWrites = 2000;
    // Each writer checks, before each write, that its previous write is still there: a writer
    // that wrote back a stale copy of the file would have undone it. The parent then checks that
    // both final writes survived.
    auto writer = [](const char* key) {
        return [key] {
            Preferences prefs;
            int lost = 0;
            for (int i = 1; i <= kWrites; ++i) {
                std::optional<PropertyList> prev = prefs.copyValue(key, kDomain);
                const bool intact = i == 1 ? !prev : prev && prev->integerValue() == i - 1;
                if (!intact) ++lost;
                if (!prefs.setValue(key, i, kDomain)) return 2;
            }
            return lost == 0 ? 0 : 3;
        };
    };
    pid_t a = spawn(writer("a"));
    pid_t b = spawn(writer("b"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    std::optional<std::map<std::string, PropertyList>> all = Preferences().copyDomain(kDomain);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::map<std::string, PropertyList>{{"a", kWrites}, {"b", kWrites}}));
}

TEST(PreferencesProcesses, AWriterKilledAtAnyMomentLeavesOldOrNewValues) {
    TemporaryDeviceRoot root;
    constexpr int kRounds = 200;
    constexpr int kKeys = 8;
    // A large value makes each write take long enough to be caught in the middle.
    const PropertyList padding = PropertyList::data(std::vector<uint8_t>(256 * 1024, 0x42));
    const auto setUp = [&](int64_t value) {
        Preferences setup;
        for (int k = 0; k < kKeys; ++k)
            if (!setup.setValue("k" + std::to_string(k), value, kDomain)) return false;
        return setup.setValue("padding", padding, kDomain);
    };
    const auto spawnWriter = [&](int64_t value) {
        return spawn([&] {
            Preferences prefs;
            for (int k = 0; k < kKeys; ++k)
                if (!prefs.setValue("k" + std::to_string(k), value, kDomain)) return 2;
            return 0;
        });
    };
    // Kills are spread over the time a whole writer takes here, so that they land between its
    // writes however fast the disk, the build and the machine's load make it.
    ASSERT_TRUE(setUp(-1));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(spawnWriter(-2)), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> delayMicros(0, std::max<int64_t>(whole.count(), 1000));
    int mixedRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int64_t oldValue = round * 10;
        const int64_t newValue = round * 10 + 1;
        ASSERT_TRUE(setUp(oldValue));
        pid_t child = spawnWriter(newValue);
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        const int status = waitFor(child);
        ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << status;

        // A fresh reader: the file parses and each key has one of the two values.
        std::optional<PropertyList> file = PropertyList::readFromFile(kFile);
        ASSERT_TRUE(file);
        int updated = 0;
        for (int k = 0; k < kKeys; ++k) {
            const PropertyList* v = file->valueForKey("k" + std::to_string(k));
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(v->integerValue() == oldValue || v->integerValue() == newValue);
            if (v->integerValue() == newValue) ++updated;
        }
        if (updated > 0 && updated < kKeys) ++mixedRounds;
        ASSERT_EQ(*file->valueForKey("padding"), padding);
        // Nothing was taken for damaged, and no lock was left held: the next round's writes
        // (and this one) go through.
        ASSERT_TRUE(Preferences().setValue("after", round, kDomain));
    }
    for (const std::string& name : root.list(kDir))
        EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
    // The temporary files of killed writers went with the next write: the file and its lock
    // are left.
    EXPECT_LE(root.list(kDir).size(), 2u);
    // The kills did land between writes, not only before or after all of them.
    EXPECT_GT(mixedRounds, 0) << "a whole writer took " << whole.count() << " us";
}

} // namespace
