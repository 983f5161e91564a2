/*
 * Reads and writes the small text file that tells a device root from other folders and records its
 * screen profile. load() checks the folder, then the file, then the opened descriptor, and hands
 * the bytes to parse(), which does no I/O of its own. save() goes the other way: toString() makes
 * the text and DeviceFiles puts it into the root.
 */
#include "DeviceMarker.h"

#include "DeviceFiles.h"
#include "SimError.h"

#include <Foundation/DeviceRoot.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace lumsim {

namespace {

// A marker holds a line or two; anything much larger is not one.
constexpr size_t kMaxSize = 64 * 1024;

} // namespace

// The error_code overload makes a missing or unreachable file count as false instead of throwing;
// a directory of that name gives false too.
bool DeviceMarker::existsIn(const std::filesystem::path& root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / kFileName, error);
}

DeviceMarker DeviceMarker::parse(std::string_view text) {
    std::optional<UIScreenProfile> screen;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest is the last line, and emptying `text` ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("screen=")) {
            // Each screen line must parse, even if another follows; of two valid ones the last
            // wins.
            screen = UIScreenProfile::parse(line.substr(7));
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
    // Non-blocking and checked again once open: the marker may have changed since existsIn().
    const std::filesystem::path file = root / kFileName;
    DeviceRoot::FileDescriptor in =
        DeviceRoot::FileDescriptor::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat info {};
    // fstat() is skipped when the open failed, so errno is still the one from the open.
    if (!in || ::fstat(in.get(), &info) != 0)
        throw SimError("cannot read " + file.string() + ": " + std::strerror(errno),
                       SimError::kUsage);
    // A FIFO in the marker's place opens at once under O_NONBLOCK and is refused here.
    if (!S_ISREG(info.st_mode))
        throw SimError("cannot read " + file.string() + ": not a regular file", SimError::kUsage);
    // Cleared first, so that a failure that leaves errno at 0 is reported as a file over the limit
    // and not with a stale error.
    errno = 0;
    std::optional<std::vector<uint8_t>> text = in.readAll(kMaxSize, size_t(info.st_size));
    if (!text)
        throw SimError("cannot read " + file.string() + ": " +
                           (errno ? std::strerror(errno) : "damaged (too large)"),
                       SimError::kUsage);
    return parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::string DeviceMarker::toString() const {
    return "screen=" + screen.toString() + "\n";
}

void DeviceMarker::save(const DeviceFiles& device) const {
    const std::string text = toString();
    device.write(std::string("/") + kFileName,
                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace lumsim
