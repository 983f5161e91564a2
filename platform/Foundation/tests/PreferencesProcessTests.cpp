// Preferences across processes: each child is a fork that uses its own Preferences instance (or
// the inherited shared one, with whatever the parent had cached) and reports through its exit
// status or a pipe.
#include <Foundation/AtomicFile.h>
#include <Foundation/Preferences.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using foundation::AtomicFile;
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

// Where a writer is stopped: in its write number `write` (from 0), just after `step`, or, with
// no step, once that write has returned.
struct StopPoint {
    int write = 0;
    std::optional<AtomicFile::Step> step;
    int report = -1; // the pipe the writer says "stopped" on
};
StopPoint stopPoint;
int writesStarted = 0;

// Tells the parent, then waits to be killed.
[[noreturn]] void stopHere() {
    Channel::send(stopPoint.report, 1);
    for (;;)
        ::pause();
}

void stopAtStep(AtomicFile::Step step) {
    if (step == AtomicFile::Step::Created) ++writesStarted;
    if (writesStarted - 1 == stopPoint.write && step == stopPoint.step) stopHere();
}

TEST(PreferencesProcesses, AWriterKilledAtAnyStepLeavesOldOrNewValues) {
    TemporaryDeviceRoot root;
    constexpr int kKeys = 4;
    const PropertyList padding = PropertyList::data(std::vector<uint8_t>(64 * 1024, 0x42));
    const auto setUp = [&](int64_t value) {
        Preferences setup;
        for (int k = 0; k < kKeys; ++k)
            if (!setup.setValue("k" + std::to_string(k), value, kDomain)) return false;
        return setup.setValue("padding", padding, kDomain);
    };
    const auto temporaryFiles = [&] {
        size_t n = 0;
        for (const std::string& name : root.list(kDir))
            n += name.find(".tmp-") != std::string::npos;
        return n;
    };
    using Step = AtomicFile::Step;
    struct Named {
        const char* name;
        std::optional<Step> step;
    };
    const Named steps[] = {{"temporary file made", Step::Created},
                           {"temporary file written", Step::Written},
                           {"temporary file synced", Step::Synced},
                           {"renamed into place", Step::Renamed},
                           {"write returned", std::nullopt}};
    int round = 0;
    for (int write = 0; write < kKeys; ++write) {
        for (const Named& at : steps) {
            SCOPED_TRACE("write " + std::to_string(write) + ", " + at.name);
            const int64_t oldValue = round * 10;
            const int64_t newValue = round * 10 + 1;
            ASSERT_TRUE(setUp(oldValue));
            Channel ch;
            pid_t child = spawn([&] {
                stopPoint = {write, at.step, ch.toParent[1]};
                AtomicFile::setStepHook(stopAtStep);
                Preferences prefs;
                for (int k = 0; k < kKeys; ++k) {
                    if (!prefs.setValue("k" + std::to_string(k), newValue, kDomain)) return 2;
                    if (k == write && !at.step) stopHere();
                }
                return 0;
            });
            ASSERT_GT(child, 0);
            ASSERT_EQ(Channel::receive(ch.toParent[0]), 1) << "the writer never got there";
            ::kill(child, SIGKILL);
            ASSERT_EQ(waitFor(child), 128 + SIGKILL);

            // A fresh reader: the file parses, and exactly the writes renamed into place show.
            std::optional<PropertyList> file = PropertyList::readFromFile(kFile);
            ASSERT_TRUE(file);
            const bool renamed = !at.step || *at.step == Step::Renamed;
            const int updated = write + (renamed ? 1 : 0);
            for (int k = 0; k < kKeys; ++k) {
                SCOPED_TRACE("k" + std::to_string(k));
                const PropertyList* v = file->valueForKey("k" + std::to_string(k));
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v->integerValue(), k < updated ? newValue : oldValue);
            }
            ASSERT_EQ(*file->valueForKey("padding"), padding);
            // The temporary file of a writer killed before its rename is left, until the next
            // write: that goes through (nothing taken for damaged, no lock left held) and
            // removes it.
            EXPECT_EQ(temporaryFiles(), renamed ? 0u : 1u);
            ASSERT_TRUE(Preferences().setValue("after", round, kDomain));
            EXPECT_EQ(temporaryFiles(), 0u);
            ++round;
        }
    }
    for (const std::string& name : root.list(kDir))
        EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
    EXPECT_EQ(root.list(kDir).size(), 2u); // the file and its lock
}

} // namespace
