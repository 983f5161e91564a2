#pragma once

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumsim {

// `lumiora-sim screenshot`: starts a host of a device root, shows one home-screen page, has the
// host's renderer write a PNG of its screen, and quits the host.
class ScreenshotCommand {
public:
    // Writes the picture to `output` (a path on this machine; made absolute here). `page`, when
    // given, is scrolled to first. Throws SimError with the host's own reason when a command
    // fails, and as HostLauncher::run does when the host cannot start.
    static void run(const std::filesystem::path& root, const std::string& devicePath,
                    const UIScreenProfile& screen, std::optional<int> page,
                    const std::filesystem::path& output);
};

} // namespace lumsim
