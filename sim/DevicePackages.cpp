/*
 * Drives the dpkg tools against a device root: it names the shipped package files, lists what a
 * package holds, sets up dpkg's database and starts dpkg itself. run() and exec() share one check
 * and one command line, and differ in that run() waits for a child process while exec() replaces
 * this one. prepare() lays out the database folders that dpkg works in, so a new root needs it
 * before any package is installed.
 */
#include "DevicePackages.h"

#include "DeviceFiles.h"
#include "PackageCheck.h"
#include "SimError.h"

#include <Foundation/FileDescriptor.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace lumsim {

namespace {

#ifndef LUM_PACKAGE_VERSION
#error "LUM_PACKAGE_VERSION must be the project's version, set by the build"
#endif

// The pointers lead into the caller's strings, so `arguments` must outlive the result and stay
// unchanged while it is used. The exec family needs the closing null to find the end.
std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Spawns `arguments` (looked up on PATH), its stdout into `captured` when given, and waits for
// it. Returns its exit status, 128 + signal for a signal.
int spawnAndWait(std::vector<std::string> arguments, std::string* captured) {
    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps the child from inheriting the pipe's own descriptors; the copy that dup2
    // makes on its stdout does not carry the flag and stays open.
    if (captured && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make a pipe: ") + std::strerror(errno));
    foundation::FileDescriptor readEnd(pipeFds[0]), writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captured) posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    std::vector<char*> argv = argvOf(arguments);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) throw SimError("cannot run " + arguments[0] + ": " + std::strerror(spawned));
    // The parent's write end has to go before reading: while it is open, read() would never report
    // the end of the output.
    writeEnd.reset();

    if (captured) {
        char chunk[4096];
        // Reads to the end before waiting for the child, which would otherwise block on a full
        // pipe while this process waits for it to exit.
        for (;;) {
            ssize_t got = ::read(readEnd.get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            captured->append(chunk, size_t(got));
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw SimError(std::string("cannot wait: ") + std::strerror(errno));
    // An exit with status 2 gives 2; a death by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The base
// package stands first because it is installed first.
const std::vector<std::string>& DevicePackages::shippedPackages() {
    static const std::vector<std::string> packages = {kBasePackage, "com.zentrova.zentrovakit",
                                                      "com.zentrova.lumiora"};
    return packages;
}

fs::path DevicePackages::packageFile(const fs::path& directory, const std::string& package) {
    return directory / (package + "_" + LUM_PACKAGE_VERSION + "_" + kArchitecture + ".deb");
}

std::vector<std::string> DevicePackages::contents(const fs::path& deb) {
    std::string listing;
    if (int status = spawnAndWait({"dpkg-deb", "--contents", deb.string()}, &listing); status != 0)
        throw SimError("dpkg-deb cannot read " + deb.string() + " (exit status " +
                       std::to_string(status) + ")");
    // tar's long listing: "-rw-r--r-- root/root 1234 2024-01-01 12:00 ./var/jb/file", and
    // "... ./link -> target" for a link. Package paths hold no spaces.
    std::vector<std::string> paths;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // A leading 'd' marks a directory, so only files and links are listed.
        if (line.empty() || line[0] == 'd') continue;
        std::istringstream fields(line);
        std::string field, path;
        // The path is the sixth field. In the sample line above, the loop stops at
        // "./var/jb/file"; for a link it stops before "->", which leaves the target out.
        for (int i = 0; i < 6 && fields >> field; ++i)
            path = field;
        // Dropping the dot turns "./var/jb/file" into the device path "/var/jb/file". A line
        // without such a path is skipped.
        if (path.starts_with("./")) paths.push_back(path.substr(1));
    }
    return paths;
}

DevicePackages::DevicePackages(fs::path root) : _root(std::move(root)) {}

void DevicePackages::prepare(const DeviceFiles& device) const {
    const std::string admin = kAdminDirectory;
    for (const char* folder : {"", "/info", "/updates", "/triggers"})
        device.createDirectories(admin + folder);
    device.createDirectories(fs::path(kLogFile).parent_path().string());
    // An existing status file is dpkg's record of what is installed, so it is kept; only a new
    // root gets an empty one.
    if (!device.exists(admin + "/status")) device.write(admin + "/status", {});
    // Comes last because dpkg needs the database above. It records the added architecture in
    // "arch", so later calls skip this step.
    if (!device.exists(admin + "/arch")) run({"--add-architecture", kArchitecture});
}

std::vector<std::string>
DevicePackages::commandLine(const std::vector<std::string>& arguments) const {
    // relative_path() drops the leading slash; joining an absolute path with "/" would discard the
    // root and name the host's own folder.
    const fs::path admin = _root / fs::path(kAdminDirectory).relative_path();
    const fs::path log = _root / fs::path(kLogFile).relative_path();
    // The two force options let dpkg work without being root and run package scripts without a
    // chroot into the root.
    std::vector<std::string> line = {"dpkg",
                                     "--instdir=" + _root.string(),
                                     "--admindir=" + admin.string(),
                                     "--log=" + log.string(),
                                     "--force-not-root",
                                     "--force-script-chrootless"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

// Checks the root first, then each package file that the arguments would install. No result is
// returned, so a refusal can reach the callers only as an exception, before dpkg starts.
void DevicePackages::refuseWhatLeavesTheRoot(const std::vector<std::string>& arguments) const {
    const PackageCheck check(_root);
    check.checkDevice();
    for (const std::string& deb : PackageCheck::packagesToInstall(arguments))
        check.checkPackage(deb);
}

void DevicePackages::run(const std::vector<std::string>& arguments) const {
    refuseWhatLeavesTheRoot(arguments);
    if (int status = spawnAndWait(commandLine(arguments), nullptr); status != 0)
        throw SimError("dpkg failed on " + _root.string() + " (exit status " +
                       std::to_string(status) + ")");
}

void DevicePackages::exec(const std::vector<std::string>& arguments) const {
    refuseWhatLeavesTheRoot(arguments);
    // Kept in a named variable because argv points into its strings until execvp takes over.
    std::vector<std::string> line = commandLine(arguments);
    std::vector<char*> argv = argvOf(line);
    ::execvp(argv[0], argv.data());
    // Reached only when execvp fails, since a successful call does not return.
    throw SimError(std::string("cannot run dpkg: ") + std::strerror(errno));
}

} // namespace lumsim
