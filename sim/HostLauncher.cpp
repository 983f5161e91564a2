#include "HostLauncher.h"

#include "DeviceEnvironment.h"
#include "FileDescriptor.h"
#include "LineRelay.h"
#include "SimError.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumsim {

namespace {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot make a pipe: ") + std::strerror(errno));
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw SimError(std::string("cannot wait for the host: ") + std::strerror(errno));
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

std::optional<std::string> HostLauncher::devicePathOf(const std::string& name) {
    if (name == "springboard") return "/System/Library/CoreServices/SpringBoard.app/SpringBoard";
    if (name == "settings") return "/Applications/Preferences.app/Preferences";
    return std::nullopt;
}

int HostLauncher::run(const std::filesystem::path& root, const std::string& devicePath,
                      const ScreenProfile& screen, int input, int output) {
    std::filesystem::path hostFile = root / std::filesystem::path(devicePath).relative_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostFile, error) || ::access(hostFile.c_str(), X_OK) != 0)
        throw SimError("no host at " + hostFile.string() +
                           " (build it, then run lumiora-sim install again)",
                       SimError::kUsage);

    DeviceEnvironment environment(root, screen);
    std::vector<char*> envp = environment.pointers();
    std::string argv0 = devicePath;
    char* argv[] = {argv0.data(), nullptr};

    Pipe toHost = makePipe();
    Pipe fromHost = makePipe();
    // Closed by a successful exec; otherwise the child writes errno into it.
    Pipe execStatus = makePipe();

    pid_t pid = ::fork();
    if (pid < 0) throw SimError(std::string("cannot start the host: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (::dup2(toHost.read.get(), STDIN_FILENO) < 0 ||
            ::dup2(fromHost.write.get(), STDOUT_FILENO) < 0) {
            int code = errno;
            (void)!::write(execStatus.write.get(), &code, sizeof code);
            ::_exit(127);
        }
        ::execve(hostFile.c_str(), argv, envp.data());
        int code = errno;
        (void)!::write(execStatus.write.get(), &code, sizeof code);
        ::_exit(127);
    }
    toHost.read.reset();
    fromHost.write.reset();
    execStatus.write.reset();

    int code = 0;
    ssize_t got;
    do {
        got = ::read(execStatus.read.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof code) {
        waitFor(pid);
        throw SimError("cannot start " + hostFile.string() + ": " + std::strerror(code));
    }

    // A host that stops reading must not kill us in the middle of relaying its answers.
    std::signal(SIGPIPE, SIG_IGN);
    LineRelay::run(input, std::move(toHost.write), fromHost.read.get(), output, kQuitCommand);
    return waitFor(pid);
}

} // namespace lumsim
