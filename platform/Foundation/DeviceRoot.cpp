#include <Foundation/DeviceRoot.h>

#include <cstdlib>
#include <vector>

namespace {

std::string_view trimTrailingSlashes(std::string_view root) {
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    return root;
}

} // namespace

std::optional<std::string> DeviceRoot::root() {
    const char* value = std::getenv(kEnvironmentVariable);
    if (!value || !*value) return std::nullopt;
    return std::string(trimTrailingSlashes(value));
}

std::optional<std::string> DeviceRoot::resolve(std::string_view devicePath) {
    const char* value = std::getenv(kEnvironmentVariable);
    if (!value || !*value) return std::nullopt;
    return resolveUnder(value, devicePath);
}

std::optional<std::string> DeviceRoot::resolveUnder(std::string_view root,
                                                    std::string_view devicePath) {
    if (root.empty() || root.find('\0') != std::string_view::npos) return std::nullopt;
    if (devicePath.empty() || devicePath.front() != '/') return std::nullopt;
    if (devicePath.find('\0') != std::string_view::npos) return std::nullopt;

    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos < devicePath.size()) {
        size_t end = devicePath.find('/', pos);
        if (end == std::string_view::npos) end = devicePath.size();
        std::string_view part = devicePath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing above the device's "/" would leave the root.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    root = trimTrailingSlashes(root);
    std::string out(root);
    for (std::string_view part : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += part;
    }
    return out;
}
