// Preferences: the device's preferences behind a small CFPreferences-like interface.
//
// Each domain ("com.zentrova.LumioraPrefs") is one binary property list whose root is a
// dictionary, at /var/mobile/Library/Preferences/<domain>.plist under DeviceRoot. Every process
// that uses these files (the hosts, the `defaults` command) goes through this class, and they
// meet at the files:
// - A write takes an advisory lock (flock on <domain>.plist.lock beside the file), re-reads the
//   file under it (unless its identity shows it is the copy already in memory), changes it,
//   writes a new uniquely named temporary file in the same directory (AtomicFile), fsyncs it,
//   renames it into place and fsyncs the directory. When it returns true another process's next
//   read sees it; a writer killed at any moment leaves the old file or the new one, never a mix,
//   and the temporary file it may leave is removed by the next write.
// - Every path is opened inside the device root (DeviceRoot::openAt): a symbolic link there
//   resolves as on the device and never leads out. The lock file is never reached through a
//   symbolic link and must be a regular file; a directory, FIFO or device in the place of the
//   domain's file reads as damaged and makes every write and removeDomain fail, untouched.
// - A read costs one stat and no open: the parsed file stays in memory while the file's identity
//   (device, inode, size, modification and change time) is unchanged. The stat is an fstat of a
//   descriptor kept open on the file last read (a stat by path costs several times more): any
//   rename, link or unlink of that file changes its change time or drops its link count to
//   zero, and only then is the path looked up again. Each file a writer puts in place carries a
//   modification time later than the one it replaces, so a reused inode number never looks like
//   the file a reader holds. One descriptor stays open per domain read.
// - A write of the value already stored does nothing beyond that stat.
// - A file that is damaged, truncated, above kMaxFileSize, not a property list, or whose root is
//   not a dictionary reads as empty; the next write (or removeDomain) first renames it aside to
//   <domain>.plist.corrupt-<UTC time>[-n], never over an existing file, and then starts afresh;
//   setAsideDamagedFile does the same at once. The newest kMaxSetAsideCopies copies are kept.
// - The preferences directory is created (with its parents) by the first write.
// Bad input is an ordinary failure: an invalid domain or key reads as nullopt and stores
// nothing (false); so does a domain whose path DeviceRoot refuses or cannot map.
//
// Thread-safe: one mutex guards each instance. Processes coordinate through the lock files only,
// so separate instances in one process coordinate as separate processes do.
#pragma once

#include <Foundation/PropertyList.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Preferences {
public:
    static constexpr const char* kDirectory = "/var/mobile/Library/Preferences";
    // A domain file above this size reads as damaged; a write that would produce one fails.
    static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;
    static constexpr size_t kMaxDomainLength = 200;
    // Set-aside copies of a damaged domain file kept; older ones are removed.
    static constexpr size_t kMaxSetAsideCopies = 3;

    // The process's instance, created on first use and never destroyed.
    static Preferences& shared();

    // A separate instance with its own cache (tests use one per simulated process).
    Preferences();
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The value stored under `key`; nullopt when absent, when the key or domain is invalid, or
    // when DeviceRoot cannot map the domain.
    std::optional<PropertyList> copyValue(std::string_view key, std::string_view domain);
    // Stores `value` under `key` (nullopt removes the key) and returns once the change is durable.
    // False, with nothing stored, for an invalid key or domain, a value that cannot be encoded
    // (PropertyList::toBinary), a file that would exceed kMaxFileSize, or an I/O failure; errno
    // then says why: EINVAL for bad input or no device root, EFBIG for a file too large,
    // EISDIR or EINVAL for something other than a file in the file's place, else the failing
    // call's own.
    bool setValue(std::string_view key, const std::optional<PropertyList>& value,
                  std::string_view domain);
    // Every key of the domain: empty when the domain has no file (or a damaged one); nullopt for
    // an invalid domain or when DeviceRoot cannot map it.
    std::optional<std::map<std::string, PropertyList>> copyDomain(std::string_view domain);
    // True when the domain's file exists and is damaged (it then reads as empty).
    bool isDamaged(std::string_view domain);
    // Sets the domain's damaged file aside now, as the next write would, and returns the device
    // path of the copy. nullopt when there is no damaged file (errno ENOENT), when something other
    // than a regular file is in its place (EISDIR or EINVAL; it is left there) or the move fails
    // (errno says why).
    std::optional<std::string> setAsideDamagedFile(std::string_view domain);
    // Deletes the domain's file (a damaged one is renamed aside instead). True when the domain
    // is valid and has no file afterwards.
    bool removeDomain(std::string_view domain);

    // A plain reverse-DNS name: two or more labels joined by single dots, each label made of
    // ASCII letters, digits, '-' and '_', at most kMaxDomainLength characters in all.
    static bool isValidDomain(std::string_view domain);
    // Any non-empty key without a NUL.
    static bool isValidKey(std::string_view key);
    // The device path of the domain's file; nullopt for an invalid domain.
    static std::optional<std::string> devicePathForDomain(std::string_view domain);

    // What this instance did since it was made, for tests and benchmarks.
    struct Statistics {
        uint64_t fileReads = 0;     // domain files opened and parsed
        uint64_t fileWrites = 0;    // domain files renamed into place
        uint64_t filesSetAside = 0; // damaged files renamed aside
    };
    Statistics statistics() const;

private:
    struct Domain;
    struct State;

    std::unique_ptr<State> _state;
};
