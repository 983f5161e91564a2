/*
 * Builds a map from bundle identifier to executable path by reading the Info.plist of each .app
 * entry in the root's applications folder. A bundle that cannot be read or lacks a usable value is
 * skipped without an error, so one bad bundle does not hide the rest. Lookups use the map alone,
 * so changes on disk show only after another scan.
 */
#include "ApplicationRegistry.h"

#include <Foundation/PropertyList.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace lumsim {

namespace {

std::optional<PropertyList> readPlist(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    // On failure file_size returns the largest possible value, so an error is refused as well.
    // Checking first keeps an oversized file from being loaded into memory.
    if (fs::file_size(file, error) > PropertyList::kMaxFileSize || error) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return std::nullopt;
    return PropertyList::fromBytes(bytes);
}

// The name is appended to the bundle's path, so "../Other" or "a/b" would name something outside
// the bundle's top level.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

ApplicationRegistry ApplicationRegistry::scan(const fs::path& root) {
    ApplicationRegistry registry;
    // relative_path() drops the leading slash; joining an absolute path with / would discard the
    // root.
    const fs::path directory = root / fs::path(kDirectory).relative_path();
    std::error_code error;
    std::vector<fs::path> bundles;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".app") bundles.push_back(it->path());
    // Directory order is unspecified. Sorting, together with emplace() keeping an existing key,
    // makes A.app win over B.app on every run when both claim one identifier.
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& bundle : bundles) {
        std::optional<PropertyList> info = readPlist(bundle / "Info.plist");
        if (!info) continue;
        const PropertyList* identifier = info->valueForKey("CFBundleIdentifier");
        const PropertyList* executable = info->valueForKey("CFBundleExecutable");
        if (!identifier || !executable || !identifier->stringValue() ||
            !executable->stringValue() || !isPlainFileName(*executable->stringValue()))
            continue;
        const std::string devicePath = std::string(kDirectory) + "/" +
                                       bundle.filename().string() + "/" +
                                       *executable->stringValue();
        registry._hosts.emplace(*identifier->stringValue(), devicePath);
    }
    return registry;
}

std::optional<std::string> ApplicationRegistry::hostPath(const std::string& bundleIdentifier) const {
    auto it = _hosts.find(bundleIdentifier);
    if (it == _hosts.end()) return std::nullopt;
    return it->second;
}

} // namespace lumsim
