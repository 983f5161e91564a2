#pragma once

#include <UIKit/UIScreenProfile.h>

#include <filesystem>
#include <string_view>

namespace lumsim {

class DeviceFiles;

// The file DIR/.lumiora-device that makes DIR a device root of lumiora-sim. It holds
// "key=value" lines; today only "screen=WxH@S". Value type.
struct DeviceMarker {
    static constexpr const char* kFileName = ".lumiora-device";

    UIScreenProfile screen;

    // True when `root` holds a marker file (damaged or not).
    static bool existsIn(const std::filesystem::path& root);

    // Parses the marker's text: blank lines and unknown keys are ignored, one valid
    // "screen=" line is required. Throws SimError (kUsage) saying what is wrong.
    static DeviceMarker parse(std::string_view text);

    // Reads root's marker. Throws SimError (kUsage) when `root` is missing, has no marker
    // (a foreign directory) or a damaged one.
    static DeviceMarker load(const std::filesystem::path& root);

    // The marker's text, ending with a newline.
    std::string toString() const;

    // Writes the marker into the root of `device`, replacing any previous one atomically.
    // Throws SimError (kFailure) on I/O failure.
    void save(const DeviceFiles& device) const;
};

} // namespace lumsim
