#include <Foundation/AtomicFile.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/Preferences.h>
#include <Foundation/detail/FileIdentity.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using foundation::AtomicFile;
using foundation::FileDescriptor;
using foundation::detail::FileIdentity;
using foundation::detail::identityOf;
using foundation::detail::modificationTime;

namespace {

using Dictionary = PropertyList::Dictionary;

const std::shared_ptr<const Dictionary>& emptyDictionary() {
    static const auto* empty =
        new std::shared_ptr<const Dictionary>(std::make_shared<Dictionary>());
    return *empty;
}

bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Holds an exclusive flock on the domain's lock file until it goes out of scope.
class DomainLock {
public:
    // Opens (creating it) and locks `name` in `directory`; check locked() afterwards. The lock
    // file is never reached through a symbolic link, and a FIFO or anything else that is not a
    // regular file there is refused rather than waited on.
    DomainLock(int directory, const std::string& name) {
        int raw;
        do {
            raw = ::openat(directory, name.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        } while (raw < 0 && errno == EINTR);
        _fd = FileDescriptor(raw);
        struct stat st;
        if (!_fd || ::fstat(_fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        int rc;
        do {
            rc = ::flock(_fd.get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        _locked = rc == 0;
    }
    // Closing the descriptor releases the lock.
    bool locked() const { return _locked; }

private:
    FileDescriptor _fd;
    bool _locked = false;
};

bool isRegularFile(const FileDescriptor& fd) {
    struct stat st;
    return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why a file that is not a regular file cannot be written or moved, for errno.
int notRegularFileError(const FileDescriptor& fd) {
    struct stat st;
    return fd && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

std::string utcStamp() {
    const time_t now = std::time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// A set-aside copy's place in time: its stamp, then the number after it (none is 0).
std::pair<std::string, long> copyOrder(const std::string& prefix, const std::string& copy) {
    const std::string rest = copy.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string::npos) return {rest, 0};
    return {rest.substr(0, dash), std::strtol(rest.c_str() + dash + 1, nullptr, 10)};
}

// The set-aside copies of `name` in `directory`, oldest first.
std::vector<std::string> setAsideCopies(int directory, const std::string& name) {
    std::vector<std::string> copies;
    int raw = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) return copies;
    DIR* dir = ::fdopendir(raw);
    if (!dir) {
        ::close(raw);
        return copies;
    }
    const std::string prefix = name + ".corrupt-";
    while (dirent* entry = ::readdir(dir))
        if (std::string_view(entry->d_name).starts_with(prefix)) copies.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(copies.begin(), copies.end(), [&](const std::string& a, const std::string& b) {
        return copyOrder(prefix, a) < copyOrder(prefix, b);
    });
    return copies;
}

// Moves `name` in `directory` to `<name>.corrupt-<stamp>[-n]`, never replacing an existing file,
// and removes the oldest copies beyond Preferences::kMaxSetAsideCopies. The new copy's name, or
// nullopt (errno says why).
std::optional<std::string> setAside(int directory, const std::string& name) {
    const std::string prefix = name + ".corrupt-";
    const std::string stamp = utcStamp();
    const std::string base = prefix + stamp;
    // Numbered after every copy of the same second, so that a name freed by removing an old copy
    // is never given to a newer one and names keep their order in time.
    int first = 0;
    for (const std::string& copy : setAsideCopies(directory, name))
        if (auto [copyStamp, n] = copyOrder(prefix, copy); copyStamp == stamp)
            first = std::max(first, static_cast<int>(n) + 1);
    std::optional<std::string> moved;
    for (int n = first; n < first + 1000 && !moved; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (::renameat2(directory, name.c_str(), directory, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            moved = target;
            break;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
        // A file system without RENAME_NOREPLACE: link() refuses to replace as well.
        if (::linkat(directory, name.c_str(), directory, target.c_str(), 0) == 0) {
            if (::unlinkat(directory, name.c_str(), 0) != 0) return std::nullopt;
            moved = target;
            break;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    if (!moved) {
        errno = EEXIST;
        return std::nullopt;
    }
    std::vector<std::string> copies = setAsideCopies(directory, name);
    for (size_t i = 0; i + Preferences::kMaxSetAsideCopies < copies.size(); ++i)
        ::unlinkat(directory, copies[i].c_str(), 0);
    return moved;
}

} // namespace

// What this process last saw of one domain's file.
struct Preferences::Domain {
    std::string root;       // the DEVICE_ROOT that devicePath is opened under
    std::string devicePath; // the domain's file
    bool known = false;     // whether the fields below describe an observation
    bool exists = false;
    bool damaged = false;
    FileIdentity identity; // when exists
    FileDescriptor file;   // open on the file `identity` describes, when exists
    std::shared_ptr<const Dictionary> values = emptyDictionary();
};

struct Preferences::State {
    // Guards domains and statistics; every *_locked member is called with it held.
    mutable std::mutex mutex;
    std::map<std::string, Domain, std::less<>> domains;
    Statistics statistics;

    // The entry for a valid domain, its path resolved under the current DEVICE_ROOT; nullptr when
    // there is no root.
    Domain* domain_locked(std::string_view name) {
        const char* root = std::getenv(DeviceRoot::kEnvironmentVariable);
        if (!root || !*root) return nullptr;
        auto it = domains.find(name);
        if (it == domains.end()) it = domains.emplace(std::string(name), Domain{}).first;
        Domain& d = it->second;
        if (d.devicePath.empty() || d.root != root) {
            d = Domain{};
            d.root = root;
            d.devicePath = *Preferences::devicePathForDomain(name);
        }
        return &d;
    }

    // A descriptor on the root `d` lives under; every path of the domain is opened inside it.
    static FileDescriptor openRoot(const Domain& d) { return DeviceRoot::openRootAt(d.root); }

    // Brings `d` up to date with its file: one stat, and a read only when the file changed.
    //
    // The stat is an fstat of the descriptor kept on the file last read, because a stat by path
    // costs several times more. It proves the path still names that file: renaming the file,
    // renaming another over it, linking or unlinking it all change its change time or drop its
    // link count to zero. Only when that check fails is the path looked up again.
    void refresh_locked(Domain& d) {
        struct stat st;
        if (d.known && d.exists && d.file && ::fstat(d.file.get(), &st) == 0 && st.st_nlink > 0 &&
            identityOf(st) == d.identity)
            return;
        FileDescriptor root = openRoot(d);
        FileDescriptor at =
            root ? DeviceRoot::openAt(root.get(), d.devicePath, O_PATH) : FileDescriptor();
        if (!at || ::fstat(at.get(), &st) != 0) {
            forget_locked(d);
            // Absent is an answer; any other failure leaves nothing to trust.
            d.known = errno == ENOENT || errno == ENOTDIR;
            return;
        }
        if (d.known && d.exists && d.file && identityOf(st) == d.identity) return;
        load_locked(root.get(), d);
    }

    // Keeps errno: failure paths forget and then report why.
    void forget_locked(Domain& d) {
        const int saved = errno;
        d.known = false;
        d.exists = false;
        d.damaged = false;
        d.identity = {};
        d.file.reset();
        d.values = emptyDictionary();
        errno = saved;
    }

    void load_locked(int rootFd, Domain& d) {
        forget_locked(d);
        // O_NONBLOCK: a FIFO at the path must not block the open; it reads as damaged below.
        FileDescriptor fd = DeviceRoot::openAt(rootFd, d.devicePath, O_RDONLY | O_NONBLOCK);
        if (!fd) {
            d.known = errno == ENOENT || errno == ENOTDIR;
            return;
        }
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return;
        ++statistics.fileReads;
        d.known = true;
        d.exists = true;
        // The identity is that of the file actually read, whatever replaced it since the stat.
        d.identity = identityOf(st);
        d.file = std::move(fd);
        d.damaged = true;
        if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) return;
        std::optional<std::vector<uint8_t>> bytes =
            d.file.readAll(kMaxFileSize, static_cast<size_t>(st.st_size));
        if (!bytes) return;
        std::optional<PropertyList> root = PropertyList::fromBytes(*bytes);
        if (!root || !root->dictionaryValue()) return;
        d.damaged = false;
        d.values = std::make_shared<const Dictionary>(*root->dictionaryValue());
    }
};

Preferences& Preferences::shared() {
    static auto* instance = new Preferences;
    return *instance;
}

Preferences::Preferences() : _state(std::make_unique<State>()) {}
Preferences::~Preferences() = default;

bool Preferences::isValidDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > kMaxDomainLength) return false;
    size_t labels = 0;
    size_t labelLength = 0;
    for (char c : domain) {
        if (c == '.') {
            if (labelLength == 0) return false;
            ++labels;
            labelLength = 0;
        } else if (isLabelCharacter(c)) {
            ++labelLength;
        } else {
            return false;
        }
    }
    if (labelLength == 0) return false;
    return labels + 1 >= 2;
}

bool Preferences::isValidKey(std::string_view key) {
    return !key.empty() && key.find('\0') == std::string_view::npos;
}

std::optional<std::string> Preferences::devicePathForDomain(std::string_view domain) {
    if (!isValidDomain(domain)) return std::nullopt;
    std::string path = kDirectory;
    path += '/';
    path += domain;
    path += ".plist";
    return path;
}

std::optional<PropertyList> Preferences::copyValue(std::string_view key, std::string_view domain) {
    if (!isValidKey(key) || !isValidDomain(domain)) return std::nullopt;
    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) return std::nullopt;
    _state->refresh_locked(*d);
    auto it = d->values->find(std::string(key));
    if (it == d->values->end()) return std::nullopt;
    return it->second;
}

std::optional<std::map<std::string, PropertyList>>
Preferences::copyDomain(std::string_view domain) {
    if (!isValidDomain(domain)) return std::nullopt;
    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) return std::nullopt;
    _state->refresh_locked(*d);
    return *d->values;
}

bool Preferences::setValue(std::string_view key, const std::optional<PropertyList>& value,
                           std::string_view domain) {
    if (!isValidKey(key) || !isValidDomain(domain)) {
        errno = EINVAL;
        return false;
    }
    const std::string keyString(key);
    auto alreadyStored = [&](const Dictionary& values) {
        auto it = values.find(keyString);
        return value ? it != values.end() && it->second == *value : it == values.end();
    };

    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) {
        errno = EINVAL;
        return false;
    }
    _state->refresh_locked(*d);
    if (d->known && !d->damaged && alreadyStored(*d->values)) return true;

    FileDescriptor root = State::openRoot(*d);
    std::optional<DeviceRoot::Parent> parent =
        root ? DeviceRoot::openParentAt(root.get(), d->devicePath, true) : std::nullopt;
    std::optional<DomainLock> lock;
    if (parent) lock.emplace(parent->directory.get(), parent->name + ".lock");
    if (!lock || !lock->locked()) {
        if (!root && errno == 0) errno = EINVAL;
        _state->forget_locked(*d);
        return false;
    }
    // Another process may have written since the stat above.
    _state->refresh_locked(*d);
    if (!d->known) return false;
    // A directory, FIFO or device in the file's place is not ours to move or replace.
    if (d->exists && !isRegularFile(d->file)) {
        errno = notRegularFileError(d->file);
        _state->forget_locked(*d);
        return false;
    }
    if (d->damaged) {
        if (!setAside(parent->directory.get(), parent->name)) {
            _state->forget_locked(*d);
            return false;
        }
        ++_state->statistics.filesSetAside;
        _state->forget_locked(*d);
        d->known = true;
    }
    if (alreadyStored(*d->values)) return true;

    Dictionary next = *d->values;
    if (value)
        next.insert_or_assign(keyString, *value);
    else
        next.erase(keyString);
    std::optional<PropertyList::Bytes> bytes = PropertyList(next).toBinary();
    if (!bytes || bytes->size() > kMaxFileSize) {
        errno = bytes ? EFBIG : EINVAL;
        return false;
    }

    // Under the domain's lock no live writer of it is left: what its killed writers left goes.
    AtomicFile::removeLeftovers(parent->directory.get(), parent->name);
    AtomicFile::Options options;
    FileIdentity written;
    options.written = &written;
    options.descriptor = &d->file;
    if (d->exists) options.modifiedAfter = modificationTime(d->identity);
    if (!AtomicFile::replace(parent->directory.get(), parent->name, *bytes, options)) {
        _state->forget_locked(*d);
        return false;
    }
    ++_state->statistics.fileWrites;
    d->exists = true;
    d->damaged = false;
    d->identity = written;
    d->values = std::make_shared<const Dictionary>(std::move(next));
    return true;
}

bool Preferences::removeDomain(std::string_view domain) {
    if (!isValidDomain(domain)) return false;
    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) return false;

    FileDescriptor root = State::openRoot(*d);
    std::optional<DeviceRoot::Parent> parent =
        root ? DeviceRoot::openParentAt(root.get(), d->devicePath, false) : std::nullopt;
    if (!parent) {
        // No directory: no file either.
        const bool absent = root && (errno == ENOENT || errno == ENOTDIR);
        _state->forget_locked(*d);
        d->known = absent;
        return absent;
    }
    DomainLock lock(parent->directory.get(), parent->name + ".lock");
    if (!lock.locked()) {
        _state->forget_locked(*d);
        return false;
    }
    _state->refresh_locked(*d);
    if (!d->known) return false;
    if (d->exists) {
        if (!isRegularFile(d->file)) return false;
        if (d->damaged) {
            if (!setAside(parent->directory.get(), parent->name)) return false;
            ++_state->statistics.filesSetAside;
        } else if (::unlinkat(parent->directory.get(), parent->name.c_str(), 0) != 0 &&
                   errno != ENOENT) {
            return false;
        }
        ::fsync(parent->directory.get());
    }
    _state->forget_locked(*d);
    d->known = true;
    return true;
}

bool Preferences::isDamaged(std::string_view domain) {
    if (!isValidDomain(domain)) return false;
    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) return false;
    _state->refresh_locked(*d);
    return d->known && d->exists && d->damaged;
}

std::optional<std::string> Preferences::setAsideDamagedFile(std::string_view domain) {
    if (!isValidDomain(domain)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::lock_guard guard(_state->mutex);
    Domain* d = _state->domain_locked(domain);
    if (!d) {
        errno = EINVAL;
        return std::nullopt;
    }
    FileDescriptor root = State::openRoot(*d);
    std::optional<DeviceRoot::Parent> parent =
        root ? DeviceRoot::openParentAt(root.get(), d->devicePath, false) : std::nullopt;
    std::optional<DomainLock> lock;
    if (parent) lock.emplace(parent->directory.get(), parent->name + ".lock");
    if (!lock || !lock->locked()) {
        _state->forget_locked(*d);
        return std::nullopt;
    }
    _state->refresh_locked(*d);
    if (!d->known) return std::nullopt;
    if (!d->exists || !d->damaged) {
        errno = ENOENT;
        return std::nullopt;
    }
    if (!isRegularFile(d->file)) {
        errno = notRegularFileError(d->file);
        return std::nullopt;
    }
    std::optional<std::string> copy = setAside(parent->directory.get(), parent->name);
    if (!copy) {
        _state->forget_locked(*d);
        return std::nullopt;
    }
    ++_state->statistics.filesSetAside;
    ::fsync(parent->directory.get());
    _state->forget_locked(*d);
    d->known = true;
    return std::string(kDirectory) + "/" + *copy;
}

Preferences::Statistics Preferences::statistics() const {
    std::lock_guard guard(_state->mutex);
    return _state->statistics;
}
