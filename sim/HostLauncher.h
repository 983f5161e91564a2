#pragma once

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumsim {

// Starts a host of a device root and relays its control channel (`lumiora-sim launch`).
class HostLauncher {
public:
    // The line sent to the host when lumiora-sim's stdin ends.
    static constexpr const char* kQuitCommand = R"({"cmd":"quit"})";

    // The device path of the host called `name` ("springboard", "settings"), or nullopt.
    static std::optional<std::string> devicePathOf(const std::string& name);

    // Runs the host at `devicePath` inside `root`: executes root + devicePath with argv[0] set
    // to `devicePath` itself, DEVICE_ROOT set to the absolute root and LUM_SCREEN to `screen`.
    // Relays `input` (lumiora-sim's stdin by default) to the host's stdin and the host's stdout
    // to `output`, line by line (LineRelay); the host's stderr is lumiora-sim's. When `input`
    // ends, kQuitCommand is sent. Returns once the host has exited: its exit status, or 128 + the
    // signal that ended it; a host that ended other than with status 0 is named on stderr in
    // one line (HostProcess::endedLine). Throws SimError (kUsage) when the host file is missing or
    // not executable, and (kFailure) when it cannot be started.
    static int run(const std::filesystem::path& root, const std::string& devicePath,
                   const UIScreenProfile& screen, int input = 0, int output = 1);
};

} // namespace lumsim
