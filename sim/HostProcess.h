#pragma once

#include <Foundation/FileDescriptor.h>

#include <UIKit/UIScreenProfile.h>

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumsim {

// How a host process ended. Value type.
struct HostExit {
    bool signaled = false;
    // The exit status, or the signal that ended the process.
    int code = 0;

    // The shell's form: the status, or 128 + the signal.
    int shellStatus() const { return signaled ? 128 + code : code; }
    // "exited with status 3", "killed by signal 9 (Killed)".
    std::string describe() const;
    static HostExit fromWaitStatus(int status);
};

// One running host of a device root: root + devicePath executed with argv[0] = devicePath,
// DEVICE_ROOT set to the absolute root, LUM_SCREEN to the screen profile and `environment`
// ("NAME=value", replacing inherited values of the same names) added. Its stdin and stdout are
// pipes this object holds; its stderr is lumiora-sim's. Movable, not copyable. The destructor
// kills (SIGKILL) and reaps a process that has not been waited for, so no host outlives its
// owner by accident; and the host is killed when the thread that started it ends, even by
// SIGKILL (PR_SET_PDEATHSIG), so none outlives lumiora-sim.
//
// Its end is seen by its pid, not by the end of its pipes (which a child it forked may hold
// open): deathDescriptor() turns readable when it ends. That is its pidfd; where the kernel has
// none, every host shares the read end of a pipe that a SIGCHLD handler writes to, so a reader
// calls takeDeathNotices() and then poll() on each host it watches.
class HostProcess {
public:
    using FileDescriptor = foundation::FileDescriptor;

    // Throws SimError (kUsage) when the host file is missing or not executable, and (kFailure)
    // when it cannot be started.
    static HostProcess start(const std::filesystem::path& root, const std::string& devicePath,
                             const UIScreenProfile& screen,
                             const std::vector<std::string>& environment = {});

    HostProcess(HostProcess&& other) noexcept;
    HostProcess& operator=(HostProcess&& other) noexcept;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess();

    pid_t pid() const { return _pid; }
    const std::string& devicePath() const { return _devicePath; }
    // The executable's file name ("SpringBoard").
    std::string name() const;
    // The one line that says how this host ended, as `launch` and the device session print it:
    // "SpringBoard (pid 42) ended: killed by signal 7 (Bus error)".
    std::string endedLine(const HostExit& exit) const;

    // The write end of the host's stdin (none once taken or closed) and the read end of its
    // stdout.
    int input() const { return _input.get(); }
    int output() const { return _output.get(); }
    FileDescriptor takeInput() { return std::move(_input); }
    void closeInput() { _input.reset(); }

    // Waits for the process to end (blocking); the second call answers what the first saw.
    HostExit wait();
    // The exit when the process has ended, without blocking; nullopt while it runs.
    std::optional<HostExit> poll();
    // Sends `signal` unless the process has been waited for.
    void kill(int signal);

    // Readable once the process has ended (see above). Owned by this object, or shared.
    int deathDescriptor() const;
    // Empties the shared SIGCHLD pipe when that is in use; nothing with pidfds. Call it before
    // poll()ing each host, never after, or an end could go unnoticed.
    static void takeDeathNotices();
    // Whether hosts started from now on are watched by pidfd (when the kernel has them; the
    // default) or by SIGCHLD. For tests of the fallback.
    static void watchByPidDescriptor(bool use);

private:
    HostProcess() = default;

    pid_t _pid = -1;
    std::string _devicePath;
    FileDescriptor _input;
    FileDescriptor _output;
    // The pidfd; empty when the SIGCHLD pipe stands in.
    FileDescriptor _pidDescriptor;
    std::optional<HostExit> _exit;
};

} // namespace lumsim
