#include "HostLauncher.h"

#include "DeviceSession.h"
#include "HostProcess.h"
#include "LineRelay.h"

#include <csignal>
#include <cstdio>

namespace lumsim {

std::optional<std::string> HostLauncher::devicePathOf(const std::string& name) {
    if (name == "springboard") return DeviceSession::kSpringBoardPath;
    if (name == "settings") return "/Applications/Preferences.app/Preferences";
    return std::nullopt;
}

int HostLauncher::run(const std::filesystem::path& root, const std::string& devicePath,
                      const UIScreenProfile& screen, int input, int output) {
    HostProcess host = HostProcess::start(root, devicePath, screen);
    // A host that stops reading must not kill us in the middle of relaying its answers.
    std::signal(SIGPIPE, SIG_IGN);
    LineRelay::run(input, host.takeInput(), host.output(), output, kQuitCommand);
    const HostExit exit = host.wait();
    // A host that dies often says nothing itself (a signal leaves no log line).
    if (exit.signaled || exit.code != 0) {
        std::fprintf(stderr, "lumiora-sim: %s\n", host.endedLine(exit).c_str());
        std::fflush(stderr);
    }
    return exit.shellStatus();
}

} // namespace lumsim
