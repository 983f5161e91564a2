#pragma once

// Drives lumiora-sim from end-to-end tests: installs device roots, runs one-shot commands and
// talks to a launched host over its control channel (one JSON command per line, one JSON
// answer per line).
//
//   TemporaryDirectory root;
//   ASSERT_EQ(SimProcess::install(root.path()).exitCode, 0);
//   auto sim = SimProcess::launch(root.path());
//   auto answer = sim->request({{"cmd", "dump"}});
//   ASSERT_TRUE(answer) << sim->log();
//   EXPECT_EQ(sim->quit(), 0);
//
// Link TestSupport; an end-to-end test (lum_test ... LABEL e2e) builds lumiora-sim first. run() and
// launch() set SIGPIPE to be ignored in the calling process, so that a child that stops reading
// cannot kill the test. The hosts and libraries are whatever the staged device image holds when
// install runs, so a test must depend on the targets it launches.

#include <Foundation/DeviceRoot.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// What a finished lumiora-sim run left behind. exitCode is the process's exit status,
// 128 + signal when a signal ended it, or -1 when it was killed for running past its timeout.
struct SimResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// One running `lumiora-sim launch`. Use it from one thread. The process runs in its own
// process group with its host; the destructor kills the group if it is still running, so a
// failing test never leaves a host behind.
class SimProcess {
    using FileDescriptor = DeviceRoot::FileDescriptor;

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10'000};
    // Install generates a 12-megapixel photo library; give it room under the sanitizers.
    static constexpr std::chrono::milliseconds kInstallTimeout{300'000};

    // The lumiora-sim built with this tree.
    static std::filesystem::path executable();

    // Runs lumiora-sim with `arguments`, writing `input` to its stdin and then closing it, and
    // waits for it to end (killing it after `timeout`).
    static SimResult run(const std::vector<std::string>& arguments, const std::string& input = "",
                         std::chrono::milliseconds timeout = kInstallTimeout);

    // `lumiora-sim install --root root options...`.
    static SimResult install(const std::filesystem::path& root,
                             const std::vector<std::string>& options = {});

    // Starts `lumiora-sim launch --root root host` ("springboard" or "settings"), with
    // `environment` ("NAME=value") added to this process's. Returns nullptr when the process
    // cannot be spawned; a launch that fails later shows as an end of output, an exit status
    // from wait() and a message in log().
    static std::unique_ptr<SimProcess> launch(const std::filesystem::path& root,
                                              const std::string& host = "springboard",
                                              const std::vector<std::string>& environment = {});

    // Starts `lumiora-sim boot --root root options...` (the device session), with `environment`
    // added as for launch().
    static std::unique_ptr<SimProcess> boot(const std::filesystem::path& root,
                                            const std::vector<std::string>& environment = {},
                                            const std::vector<std::string>& options = {});

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    // Writes `line` and a newline to the host. False once the input is closed or gone.
    bool send(const std::string& line);

    // The next line the host answered (without its newline), or nullopt when none came within
    // `timeout` or the output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Sends `command` as one line and parses the next answer line. nullopt on timeout, end of
    // output or an answer that is not JSON (lastLine() then holds it).
    std::optional<nlohmann::json> request(const nlohmann::json& command,
                                          std::chrono::milliseconds timeout = kDefaultTimeout);

    // The last line readLine() or request() returned.
    const std::string& lastLine() const { return _lastLine; }

    // Closes the host's input; lumiora-sim then sends {"cmd":"quit"}.
    void closeInput();

    // Waits for lumiora-sim to exit and returns its exit status (the host's); nullopt when it
    // is still running after `timeout` (it is left running). Output that arrives meanwhile
    // stays readable with readLine(). Once it has exited, log() holds all it wrote: the wait
    // goes on until its stderr closes (at most two seconds more, for a host that outlived it).
    std::optional<int> wait(std::chrono::milliseconds timeout = kDefaultTimeout);

    // closeInput() and wait().
    std::optional<int> quit(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Everything the host and lumiora-sim wrote on stderr so far (the host's log). It is read
    // on a thread of its own, so a line written a moment ago may not be here yet: to look for
    // a line a running process writes, use waitForLog().
    std::string log() const;

    // Whether `text` shows in log() within `timeout`.
    bool waitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = kDefaultTimeout) const;

    int pid() const { return _pid; }

private:
    SimProcess(int pid, FileDescriptor input, FileDescriptor output, FileDescriptor error);
    // Reads what is available on the output within `timeout` into _pending; false at its end.
    bool fill(std::chrono::milliseconds timeout);
    void readLog();

    int _pid = -1;
    FileDescriptor _input;
    FileDescriptor _output;
    FileDescriptor _error;
    std::optional<int> _exitStatus;
    std::string _pending;
    bool _outputEnded = false;
    std::string _lastLine;
    mutable std::mutex _logMutex;
    mutable std::condition_variable _logChanged;
    std::string _log;
    bool _logEnded = false;
    std::thread _logReader;
};

} // namespace testsupport
