/*
 * Replaces a file by writing a hidden temporary file beside it, syncing that and renaming it over
 * the name, so that a reader opening the name finds either the old contents or the complete new
 * ones. The writer holds a flock on its temporary file, and the sweep in removeLeftovers() uses
 * that lock together with the file's age to tell abandoned files from those still being written.
 * The two sides also have to agree on the form of the temporary names.
 */
#include <Foundation/AtomicFile.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/detail/FileIdentity.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace {

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Carries into the seconds: 5 s 999999999 ns becomes 6 s 0 ns.
timespec oneNanosecondAfter(timespec t) {
    if (++t.tv_nsec >= 1000000000L) {
        t.tv_nsec = 0;
        ++t.tv_sec;
    }
    return t;
}

// Six characters from [A-Za-z0-9], as mkstemp makes them.
constexpr size_t kSuffixLength = 6;
// replace() spells the same mark in its own literal, so the two must change together, or the sweep
// no longer recognises the files.
constexpr std::string_view kTemporaryMark = ".tmp-";

std::string randomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One byte for each character, so the size must stay equal to kSuffixLength.
    uint8_t raw[6];
    // When the system gives too few random bytes, the clock and the process id seed a simple
    // generator. A repeated name does no harm, because replace() creates with O_EXCL and tries
    // another.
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
    // sizeof counts the terminating zero of the alphabet, hence the - 1: the remainder is taken by
    // 62.
    for (uint8_t b : raw)
        out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

std::atomic<AtomicFile::StepHook> stepHook{nullptr};

void reached(AtomicFile::Step step) {
    // The hook is loaded once, so it cannot turn null between the test and the call.
    if (AtomicFile::StepHook hook = stepHook.load(std::memory_order_relaxed)) hook(step);
}

// Whether `entry` is a temporary name of AtomicFile, of `name` when it is given:
// ".<name>.tmp-" and six characters of randomSuffix()'s alphabet.
bool isTemporaryNameOf(std::string_view entry, const std::optional<std::string>& name) {
    // The shortest match has 13 characters: the dot, a name of one, the mark of five and the
    // suffix of six. The test also keeps the substr arithmetic below from wrapping around.
    if (entry.size() < 1 + kTemporaryMark.size() + kSuffixLength + 1 || entry.front() != '.')
        return false;
    const std::string_view suffix = entry.substr(entry.size() - kSuffixLength);
    for (char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    // From ".a.tmp-Ab12Z9" this leaves "a.tmp-", and removing the mark leaves the name "a".
    const std::string_view stem = entry.substr(1, entry.size() - 1 - kSuffixLength);
    if (!stem.ends_with(kTemporaryMark)) return false;
    const std::string_view of = stem.substr(0, stem.size() - kTemporaryMark.size());
    return name ? of == *name : !of.empty();
}

} // namespace

bool AtomicFile::isTemporaryName(std::string_view entry) {
    return isTemporaryNameOf(entry, std::nullopt);
}

void AtomicFile::setStepHook(StepHook hook) {
    stepHook.store(hook, std::memory_order_relaxed);
}

bool AtomicFile::replace(int directory, const std::string& name, std::span<const uint8_t> bytes,
                         const Options& options) {
    // The name must be a single entry of the directory, because the temporary name is built from
    // it and both must lie in that directory for the rename.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    // Replacing a directory, a FIFO or a device with a file would lose what is there.
    struct stat existing;
    // A missing target passes, since fstatat fails then. A symbolic link passes too, and the
    // rename replaces the link itself, not what it points to.
    if (::fstatat(directory, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    std::string temp;
    FileDescriptor fd;
    // Goes round again only when the name was taken or a sweep removed the new file; other errors
    // return at once.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = "." + name + ".tmp-" + randomSuffix();
        int raw;
        do {
            raw = ::openat(directory, temp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
        } while (raw < 0 && errno == EINTR);
        fd = FileDescriptor(raw);
        if (!fd && errno != EEXIST) return false;
        if (!fd) continue;
        // Held until the rename, so that a sweep knows a live writer's file. A sweep that came
        // between the creation and the lock has removed it: make another.
        struct stat made;
        if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &made) != 0) return false;
        // No links left means that the name is already gone, and the rename would fail.
        if (made.st_nlink == 0) fd.reset();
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
            // The guard is declared after fd and so destroyed before it: on failure the file is
            // unlinked while its lock is still held.
            errno = saved;
        }
    } guard{directory, temp};
    reached(Step::Created);

    if (!fd.writeAll(bytes)) return false;
    // The mode given to openat was reduced by the umask; this sets it exactly.
    if (::fchmod(fd.get(), options.mode) != 0) return false;
    if (options.modifiedAfter) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The new time is strictly later than the given one even when the clock has not moved or
        // has gone back. It is set after the writing, which would otherwise change it again.
        timespec stamp =
            later(now, *options.modifiedAfter) ? now : oneNanosecondAfter(*options.modifiedAfter);
        const timespec times[2] = {now, stamp};
        if (::futimens(fd.get(), times) != 0) return false;
    }
    reached(Step::Written);
    // The contents must reach the disk before the rename does, or a crash could leave the name on
    // an incomplete file.
    if (::fsync(fd.get()) != 0) return false;
    reached(Step::Synced);
    if (::renameat(directory, temp.c_str(), directory, name.c_str()) != 0) return false;
    // The temporary name no longer exists. A failure from here on returns false with the new file
    // already in place.
    guard.armed = false;
    reached(Step::Renamed);

    if (options.written) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return false;
        *options.written = detail::identityOf(st);
    }
    // Syncing the directory makes the rename itself last through a crash.
    if (::fsync(directory) != 0) return false;
    // The lock belongs to the open file, so the caller receives it with the descriptor; otherwise
    // it ends when fd closes on return.
    if (options.descriptor) *options.descriptor = std::move(fd);
    return true;
}

void AtomicFile::removeLeftovers(int directory, const std::optional<std::string>& name) {
    // A separate open of the same directory, because closedir() closes the descriptor it was given
    // and the caller's must stay open.
    const int raw = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) return;
    DIR* dir = ::fdopendir(raw);
    if (!dir) {
        ::close(raw);
        return;
    }
    // The names are gathered first, so that nothing is unlinked while the directory is being read.
    std::vector<std::string> candidates;
    while (dirent* entry = ::readdir(dir))
        if (isTemporaryNameOf(entry->d_name, name)) candidates.emplace_back(entry->d_name);
    ::closedir(dir);

    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const std::string& candidate : candidates) {
        // O_NONBLOCK keeps the open from waiting on a FIFO that happens to bear such a name.
        FileDescriptor fd(
            ::openat(directory, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened, atName;
        if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
        const bool old = now.tv_sec - opened.st_mtim.tv_sec > kLeftoverSeconds;
        // A recent file goes only if its lock is free, which means that no writer holds it. The
        // lock is then kept until after the unlink, so a writer waiting for it in replace() finds
        // no links left and makes another file.
        if (!old && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was judged, not one a writer has made under the name since.
        if (::fstatat(directory, candidate.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
            atName.st_ino != opened.st_ino || atName.st_dev != opened.st_dev)
            continue;
        ::unlinkat(directory, candidate.c_str(), 0);
    }
}

} // namespace foundation
