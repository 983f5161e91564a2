/*
 * Admits an uploaded photo by reading its image header, then charges its size to a running total
 * and writes it under the first free name. The header decides both whether the bytes are accepted
 * and which extension they get. The total and the choice of name share one mutex, so concurrent
 * uploads take turns from the size check to the write. The total starts at zero with each object
 * and counts what that object wrote, not photos already on the device.
 */
#include "PhotoUpload.h"

#include "DeviceFiles.h"
#include "PhotoLibrary.h"

#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelSize.h>

#include <cctype>

namespace lumsim {

namespace {

// Rounds up, so a file one byte over 64 MB is reported as 65 MB and not as equal to the limit it
// broke.
std::string megabytes(size_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

const char* formatName(imageio::ImageFormat format) {
    switch (format) {
    case imageio::ImageFormat::Jpeg:
        return "JPEG";
    case imageio::ImageFormat::Png:
        return "PNG";
    case imageio::ImageFormat::Heic:
        return "HEIC";
    }
    return "image";
}

const char* extension(imageio::ImageFormat format) {
    switch (format) {
    case imageio::ImageFormat::Jpeg:
        return ".JPG";
    case imageio::ImageFormat::Png:
        return ".PNG";
    case imageio::ImageFormat::Heic:
        return ".HEIC";
    }
    return "";
}

// What the first bytes of something that is not an image look like, for the refusal.
std::string whatItIs(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return "nothing";
    if (bytes.size() >= 6 && (std::string(bytes.begin(), bytes.begin() + 6) == "GIF87a" ||
                              std::string(bytes.begin(), bytes.begin() + 6) == "GIF89a"))
        return "a GIF";
    // The brand is bytes 8 to 11; the end is capped at the size because a file of 8 to 11 bytes
    // passes the test above with a short or empty brand.
    if (bytes.size() >= 8 && std::string(bytes.begin() + 4, bytes.begin() + 8) == "ftyp")
        return "an ISO media file of brand \"" +
               std::string(bytes.begin() + 8, bytes.begin() + std::min<size_t>(12, bytes.size())) +
               "\"";
    std::string start;
    bool text = true;
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 16); ++i) {
        const unsigned char c = bytes[i];
        // A line break or tab still counts as text, though it is shown as a dot.
        text = text && (std::isprint(c) || std::isspace(c));
        start += std::isprint(c) ? char(c) : '.';
    }
    return text ? "text beginning \"" + start + "\"" : "data beginning \"" + start + "\"";
}

} // namespace

PhotoUpload::PhotoUpload(std::filesystem::path root, size_t quotaBytes)
    : _root(std::move(root)), _quota(quotaBytes) {}

std::optional<std::string> PhotoUpload::sizeRefusal(size_t length) const {
    std::lock_guard lock(_mutex);
    // The answer reserves nothing: another upload may use up the quota before this one arrives, so
    // add checks again.
    return sizeRefusal_locked(length);
}

// The caller must hold _mutex, which is not recursive; that is why add calls this and not
// sizeRefusal.
std::optional<std::string> PhotoUpload::sizeRefusal_locked(size_t length) const {
    if (length > kMaxPhotoBytes)
        return "too large: a photo may be at most " + megabytes(kMaxPhotoBytes) + ", this one is " +
               megabytes(length);
    // _used never exceeds _quota, since add grows it only after this test under the same lock, so
    // the subtraction cannot wrap.
    if (length > _quota - _used)
        return "over the quota: this server takes " + megabytes(_quota) + " of photos in all, " +
               megabytes(_quota - _used) + " of it is left";
    return std::nullopt;
}

PhotoUpload::Result PhotoUpload::add(std::span<const uint8_t> bytes) {
    const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    if (!header) {
        if (const std::optional<imageio::ImageFormat> claimed =
                imageio::ImageHeader::claimedFormat(bytes))
            return {415, std::string("not a photo that can be added: a ") + formatName(*claimed) +
                             " whose header is damaged, of a kind that cannot be decoded, or of "
                             "more than " +
                             std::to_string(imageio::kMaxPixelCount / 1'000'000) + " megapixels"};
        return {415, "not a photo (JPEG, PNG or HEIC): found " + whatItIs(bytes)};
    }
    // Parsing the header needs only the caller's bytes, so the lock starts here. It is held to the
    // end so that two uploads cannot pick the same free name or both spend the same remaining
    // quota.
    std::lock_guard lock(_mutex);
    if (std::optional<std::string> reason = sizeRefusal_locked(bytes.size())) return {413, *reason};
    DeviceFiles device(_root);
    std::string path;
    // The extension is part of the name tested, so WEB_1.PNG can be taken while WEB_1.JPG exists.
    for (int n = 1;; ++n) {
        path = std::string(PhotoLibrary::kDevicePath) + "/WEB_" + std::to_string(n) +
               extension(header->format);
        if (!device.exists(path)) break;
    }
    device.write(path, bytes);
    // Charged after the write, so a write that throws uses none of the quota.
    _used += bytes.size();
    return {200, path};
}

} // namespace lumsim
