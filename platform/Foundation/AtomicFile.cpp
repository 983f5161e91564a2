#include <Foundation/AtomicFile.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/detail/FileIdentity.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace {

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

timespec oneNanosecondAfter(timespec t) {
    if (++t.tv_nsec >= 1000000000L) {
        t.tv_nsec = 0;
        ++t.tv_sec;
    }
    return t;
}

// Six characters from [A-Za-z0-9], as mkstemp makes them.
std::string randomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t raw[6];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t seed =
            static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20);
        for (uint8_t& b : raw) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<uint8_t>(seed >> 56);
        }
    }
    std::string out;
    for (uint8_t b : raw)
        out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

std::atomic<AtomicFile::StepHook> stepHook{nullptr};

void reached(AtomicFile::Step step) {
    if (AtomicFile::StepHook hook = stepHook.load(std::memory_order_relaxed)) hook(step);
}

} // namespace

void AtomicFile::setStepHook(StepHook hook) {
    stepHook.store(hook, std::memory_order_relaxed);
}

bool AtomicFile::replace(int directory, const std::string& name, std::span<const uint8_t> bytes,
                         const Options& options) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    // Replacing a directory, a FIFO or a device with a file would lose what is there.
    struct stat existing;
    if (::fstatat(directory, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    std::string temp;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = "." + name + ".tmp-" + randomSuffix();
        int raw;
        do {
            raw = ::openat(directory, temp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
        } while (raw < 0 && errno == EINTR);
        fd = FileDescriptor(raw);
        if (!fd && errno != EEXIST) return false;
    }
    if (!fd) return false;

    // Every way out below removes the temporary file unless it was renamed into place, and
    // keeps the errno of the step that failed.
    struct TempGuard {
        int directory;
        const std::string& name;
        bool armed = true;
        ~TempGuard() {
            if (!armed) return;
            const int saved = errno;
            ::unlinkat(directory, name.c_str(), 0);
            errno = saved;
        }
    } guard{directory, temp};
    reached(Step::Created);

    if (!fd.writeAll(bytes)) return false;
    if (::fchmod(fd.get(), options.mode) != 0) return false;
    if (options.modifiedAfter) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        timespec stamp =
            later(now, *options.modifiedAfter) ? now : oneNanosecondAfter(*options.modifiedAfter);
        const timespec times[2] = {now, stamp};
        if (::futimens(fd.get(), times) != 0) return false;
    }
    reached(Step::Written);
    if (::fsync(fd.get()) != 0) return false;
    reached(Step::Synced);
    if (::renameat(directory, temp.c_str(), directory, name.c_str()) != 0) return false;
    guard.armed = false;
    reached(Step::Renamed);

    if (options.written) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return false;
        *options.written = detail::identityOf(st);
    }
    if (::fsync(directory) != 0) return false;
    if (options.descriptor) *options.descriptor = std::move(fd);
    return true;
}

} // namespace foundation
