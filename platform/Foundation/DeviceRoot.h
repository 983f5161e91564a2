// DeviceRoot: where the device's file system lives on the host.
//
// Device paths stay in the code exactly as the device has them ("/var/mobile/Library/..."); every
// file access of Foundation maps them into the directory named by the environment variable
// DEVICE_ROOT. The check is lexical: "." and ".." are applied to the path itself, and a path whose
// ".." would climb above "/" is refused. Symbolic links inside the root are not followed or
// checked here. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class DeviceRoot {
public:
    DeviceRoot() = delete;

    static constexpr const char* kEnvironmentVariable = "DEVICE_ROOT";

    // The value of DEVICE_ROOT without trailing slashes ("/" stays "/"); nullopt when it is unset
    // or empty.
    static std::optional<std::string> root();

    // The host path of `devicePath` under root(): nullopt when there is no root, or the path is
    // not absolute, holds a NUL, or leaves the root lexically ("/var/../../etc/passwd"). The
    // result is normalised: no ".", "..", repeated or trailing slashes; "/" maps to the root.
    static std::optional<std::string> resolve(std::string_view devicePath);

    // resolve() against an explicit root instead of DEVICE_ROOT; nullopt for an empty root too.
    static std::optional<std::string> resolveUnder(std::string_view root,
                                                   std::string_view devicePath);
};
