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
// owner by accident.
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

private:
    HostProcess() = default;

    pid_t _pid = -1;
    std::string _devicePath;
    FileDescriptor _input;
    FileDescriptor _output;
    std::optional<HostExit> _exit;
};

} // namespace lumsim
