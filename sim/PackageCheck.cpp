#include "PackageCheck.h"

#include "DevicePackages.h"
#include "SimError.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/FileDescriptor.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace lumsim {

namespace {

// Beyond this many links on one walk the host's open would fail (ELOOP); nothing is written
// there, and the walk is refused as leading nowhere it may go.
constexpr int kMaxLinks = 40;

std::vector<std::string> partsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

// The walk the host's open makes through a path under the root, following every symbolic link
// it meets as the host does: a link the package being checked shipped earlier first, then one in
// the device. Only the device's real folders are left in the walked part, so reading a link
// there (readlinkat from the root) follows nothing.
class HostWalk {
public:
    HostWalk(int rootFd, std::vector<std::string> rootNames,
             const std::map<std::string, std::string>& shipped)
        : _rootFd(rootFd), _rootNames(std::move(rootNames)), _shipped(shipped) {}

    // Whether the host, opening `parts` (relative to the root) and following the last part too
    // when `followLast`, stays inside the root.
    bool staysInside(const std::vector<std::string>& parts, bool followLast) const {
        std::vector<std::string> done;
        std::deque<std::string> todo(parts.begin(), parts.end());
        int links = 0;
        while (!todo.empty()) {
            std::string part = std::move(todo.front());
            todo.pop_front();
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (done.empty()) return false;
                done.pop_back();
                continue;
            }
            done.push_back(part);
            if (todo.empty() && !followLast) break;
            std::optional<std::string> target = linkAt(joined(done));
            if (!target) continue;
            if (++links > kMaxLinks) return false;
            done.pop_back();
            std::vector<std::string> next = partsOf(*target);
            if (!target->empty() && target->front() == '/') {
                // An absolute link is followed from the host's "/": inside only when it names
                // the root itself by one of its host names.
                std::optional<size_t> inside = insideRoot(next);
                if (!inside) return false;
                done.clear();
                next.erase(next.begin(), next.begin() + ptrdiff_t(*inside));
            }
            todo.insert(todo.begin(), next.begin(), next.end());
        }
        return true;
    }

private:
    std::optional<std::string> linkAt(const std::string& relative) const {
        if (auto it = _shipped.find(relative); it != _shipped.end()) return it->second;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlinkat(_rootFd, relative.c_str(), buffer, sizeof buffer);
        if (length < 0 || size_t(length) >= sizeof buffer) return std::nullopt;
        return std::string(buffer, size_t(length));
    }

    // How many of `parts` (an absolute host path) name the root, when they start with it.
    std::optional<size_t> insideRoot(const std::vector<std::string>& parts) const {
        for (const std::string& name : _rootNames) {
            const std::vector<std::string> root = partsOf(name);
            if (parts.size() >= root.size() && std::equal(root.begin(), root.end(), parts.begin()))
                return root.size();
        }
        return std::nullopt;
    }

    int _rootFd;
    std::vector<std::string> _rootNames;
    const std::map<std::string, std::string>& _shipped;
};

std::vector<std::string> hostNamesOf(const fs::path& root) {
    std::vector<std::string> names = {root.lexically_normal().string()};
    std::error_code error;
    const fs::path canonical = fs::canonical(root, error);
    if (!error && canonical != root) names.push_back(canonical.string());
    return names;
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Why the member is refused by its name alone ("" when it is not): absolute, climbing, and
// `what` says which name ("" for the member's own, "a hard link to " for its link's).
std::optional<std::string> nameProblem(const std::string& name, const std::string& what) {
    if (!name.empty() && name.front() == '/') return what + "an absolute name";
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2)
            return what + "a name that climbs with \"..\"";
        start = slash + 1;
    }
    return std::nullopt;
}

// dpkg-deb --fsys-tarfile `deb`, its output on a pipe; the pid to wait for.
struct Listing {
    foundation::FileDescriptor output;
    pid_t pid = -1;
};

Listing listPackage(const fs::path& deb) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make a pipe: ") + std::strerror(errno));
    foundation::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    // Its complaints about a damaged file would make more lines than the one refusal says.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "dpkg-deb", option = "--fsys-tarfile", file = deb.string();
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw SimError("cannot run dpkg-deb: " + std::string(std::strerror(spawned)));
    return {std::move(readEnd), pid};
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

PackageCheck::PackageCheck(fs::path root) : _root(std::move(root)) {}

void PackageCheck::checkDevice() const {
    const DeviceRoot::FileDescriptor rootFd = DeviceRoot::openRootAt(_root.string());
    if (!rootFd) throw SimError("cannot open the device " + _root.string(), SimError::kUsage);
    const std::map<std::string, std::string> none;
    const HostWalk walk(rootFd.get(), hostNamesOf(_root), none);
    const std::string log = fs::path(DevicePackages::kLogFile).parent_path().string();
    for (const std::string& folder : {std::string(DevicePackages::kAdminDirectory), log})
        if (!walk.staysInside(partsOf(folder), true))
            throw SimError("refused: the device's folder " + folder +
                               " is a link out of the device root " + _root.string(),
                           SimError::kUsage);
    std::optional<std::vector<std::string>> top =
        DeviceRoot::contentsOfDirectoryAt(rootFd.get(), "/");
    for (const std::string& name : top.value_or(std::vector<std::string>{}))
        if (!walk.staysInside({name}, true))
            throw SimError("refused: the device's top folder /" + name +
                               " is a link out of the device root " + _root.string(),
                           SimError::kUsage);
}

void PackageCheck::checkPackage(const fs::path& deb) const {
    const DeviceRoot::FileDescriptor rootFd = DeviceRoot::openRootAt(_root.string());
    if (!rootFd) throw SimError("cannot open the device " + _root.string(), SimError::kUsage);
    Listing listing = listPackage(deb);
    // Whatever way this returns, dpkg-deb is not left behind.
    struct Reaper {
        Listing& listing;
        ~Reaper() {
            listing.output.reset();
            if (listing.pid > 0) waitFor(listing.pid);
        }
    } reaper{listing};

    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    if (!reader) throw SimError("cannot read " + deb.string() + ": out of memory");
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_none(reader.get());
    const std::string package = deb.filename().string();
    const auto refuse = [&](const std::string& member, const std::string& why) {
        return SimError("refused " + package + ": its member " + member + " " + why,
                        SimError::kUsage);
    };
    const auto unreadable = [&] {
        const char* reason = archive_error_string(reader.get());
        return SimError("refused " + package + ": it cannot be read as a package (" +
                            (reason ? reason : "damaged") + ")",
                        SimError::kUsage);
    };
    if (archive_read_open_fd(reader.get(), listing.output.get(), 64 * 1024) != ARCHIVE_OK)
        throw unreadable();

    std::map<std::string, std::string> shipped;
    const HostWalk walk(rootFd.get(), hostNamesOf(_root), shipped);
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* rawName = archive_entry_pathname(entry);
        const std::string member = rawName ? rawName : "";
        std::string name = member;
        if (name.starts_with("./")) name.erase(0, 2);
        if (std::optional<std::string> problem = nameProblem(name, ""))
            throw refuse(member, "has " + *problem);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFCHR || type == AE_IFBLK) throw refuse(member, "is a device node");
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            std::string target = hardlink;
            if (target.starts_with("./")) target.erase(0, 2);
            if (std::optional<std::string> problem = nameProblem(target, "a hard link to "))
                throw refuse(member, "is " + *problem);
            if (!walk.staysInside(partsOf(target), false))
                throw refuse(member, "is a hard link to a file under a link out of the root");
        }
        const std::vector<std::string> parts = partsOf(name);
        // The host follows every folder on the way, and a folder member itself (dpkg sets its
        // owner and mode through the path).
        if (!walk.staysInside(parts, type == AE_IFDIR))
            throw refuse(member, "lies under a folder that is a link out of the root");
        if (type == AE_IFLNK && !parts.empty())
            if (const char* target = archive_entry_symlink(entry)) shipped[joined(parts)] = target;
        archive_read_data_skip(reader.get());
    }
    if (status != ARCHIVE_EOF) throw unreadable();
    reader.reset();
    listing.output.reset();
    const int exitStatus = waitFor(listing.pid);
    listing.pid = -1;
    if (exitStatus != 0)
        throw SimError("refused " + package + ": dpkg-deb cannot read it (exit status " +
                           std::to_string(exitStatus) + ")",
                       SimError::kUsage);
}

std::vector<std::string>
PackageCheck::packagesToInstall(const std::vector<std::string>& arguments) {
    bool installs = false, recursive = false;
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (argument == "--install" || argument == "--unpack") {
            installs = true;
        } else if (argument == "--recursive") {
            recursive = true;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            // Short options may be run together ("-iG").
            installs = installs || argument.find('i') != std::string::npos;
            recursive = recursive || argument.find('R') != std::string::npos;
        } else if (!argument.starts_with("-")) {
            files.push_back(argument);
        }
    }
    if (!installs) return {};
    if (recursive)
        throw SimError("dpkg -R is not supported on a device: name each package file",
                       SimError::kUsage);
    return files;
}

} // namespace lumsim
