#include "DeviceMarker.h"

#include "AtomicFile.h"
#include "SimError.h"

#include <fstream>
#include <sstream>

namespace lumsim {

bool DeviceMarker::existsIn(const std::filesystem::path& root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / kFileName, error);
}

DeviceMarker DeviceMarker::parse(std::string_view text) {
    std::optional<ScreenProfile> screen;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("screen=")) {
            screen = ScreenProfile::parse(line.substr(7));
            if (!screen)
                throw SimError("damaged " + std::string(kFileName) + ": bad screen line '" +
                                   std::string(line) + "'",
                               SimError::kUsage);
        }
    }
    if (!screen)
        throw SimError("damaged " + std::string(kFileName) + ": no screen= line", SimError::kUsage);
    return DeviceMarker{*screen};
}

DeviceMarker DeviceMarker::load(const std::filesystem::path& root) {
    std::error_code error;
    if (!std::filesystem::is_directory(root, error))
        throw SimError("no device root at " + root.string() + " (run lumiora-sim install --root " +
                           root.string() + ")",
                       SimError::kUsage);
    if (!existsIn(root))
        throw SimError(root.string() + " is not a device root: it has no " + kFileName +
                           " (run lumiora-sim install)",
                       SimError::kUsage);
    std::ifstream in(root / kFileName, std::ios::binary);
    std::ostringstream text;
    if (in.is_open()) text << in.rdbuf();
    if (!in.is_open() || in.bad())
        throw SimError("cannot read " + (root / kFileName).string(), SimError::kUsage);
    return parse(text.str());
}

std::string DeviceMarker::toString() const {
    return "screen=" + screen.toString() + "\n";
}

void DeviceMarker::save(const std::filesystem::path& root) const {
    std::string text = toString();
    AtomicFile::write(root / kFileName, std::as_bytes(std::span(text)));
}

} // namespace lumsim
