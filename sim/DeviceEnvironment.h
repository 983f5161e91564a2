#pragma once

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumsim {

// The environment a device process runs in: lumiora-sim's own, with DEVICE_ROOT set to the
// absolute root and, for hosts, LUM_SCREEN to the screen profile ("390x844@3"). Any value of
// those two inherited from the caller is replaced. Value type.
class DeviceEnvironment {
public:
    DeviceEnvironment(const std::filesystem::path& root,
                      const std::optional<UIScreenProfile>& screen);

    // "NAME=value" entries.
    const std::vector<std::string>& entries() const { return _entries; }

    // A null-terminated array for execve; points into this object, valid while it lives.
    std::vector<char*> pointers() const;

private:
    std::vector<std::string> _entries;
};

} // namespace lumsim
