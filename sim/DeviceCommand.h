#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumsim {

// Runs a command-line program of a device root in place of lumiora-sim
// (`lumiora-sim defaults`).
class DeviceCommand {
public:
    // Replaces this process with root + devicePath, argv[0] = devicePath, then `arguments`,
    // with DEVICE_ROOT set to the absolute root; its output and exit status are the
    // program's. Returns only by throwing SimError: kUsage when the program is missing,
    // kFailure when it cannot be executed.
    [[noreturn]] static void exec(const std::filesystem::path& root, const std::string& devicePath,
                                  const std::vector<std::string>& arguments);
};

} // namespace lumsim
