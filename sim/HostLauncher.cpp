#include "HostLauncher.h"

#include "HostProcess.h"
#include "LineRelay.h"

#include <csignal>

namespace lumsim {

std::optional<std::string> HostLauncher::devicePathOf(const std::string& name) {
    if (name == "springboard") return "/System/Library/CoreServices/SpringBoard.app/SpringBoard";
    if (name == "settings") return "/Applications/Preferences.app/Preferences";
    return std::nullopt;
}

int HostLauncher::run(const std::filesystem::path& root, const std::string& devicePath,
                      const ScreenProfile& screen, int input, int output) {
    HostProcess host = HostProcess::start(root, devicePath, screen);
    // A host that stops reading must not kill us in the middle of relaying its answers.
    std::signal(SIGPIPE, SIG_IGN);
    LineRelay::run(input, host.takeInput(), host.output(), output, kQuitCommand);
    return host.wait().shellStatus();
}

} // namespace lumsim
