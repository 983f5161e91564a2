#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace lumsim {

// Photos a served page adds to the device's library: each must be an image that ImageIO's
// header reader takes (JPEG, PNG or HEIC, within the pixel budget), of at most kMaxPhotoBytes,
// and all of them together within the server's quota. Saved as WEB_N.JPG, .PNG or .HEIC by
// what the content is, whatever it was called. Thread-safe.
class PhotoUpload {
public:
    static constexpr size_t kMaxPhotoBytes = size_t(64) << 20;
    static constexpr size_t kDefaultQuotaBytes = size_t(512) << 20;

    PhotoUpload(std::filesystem::path root, size_t quotaBytes);

    // Why an upload of `length` bytes is refused before it is read (too large, or more than is
    // left of the quota), or nullopt.
    std::optional<std::string> sizeRefusal(size_t length) const;

    struct Result {
        // 200 (added), 413 (size), 415 (not an image that may be added).
        int status = 200;
        // The device path written, or the one-line reason.
        std::string text;
    };
    // Checks and writes one photo. Throws SimError when the write itself fails.
    Result add(std::span<const uint8_t> bytes);

private:
    std::optional<std::string> sizeRefusal_locked(size_t length) const;

    std::filesystem::path _root;
    const size_t _quota;
    mutable std::mutex _mutex;
    // Guarded by _mutex.
    size_t _used = 0;
};

} // namespace lumsim
