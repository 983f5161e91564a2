// PngFile: PNG files on the host, read into ImageIO pixel buffers (ImageIO's decoder) and written
// from them (ImageIO's PngEncoder at its fast level). Paths are host paths, handed to the C
// library as they are; nothing is run through a shell. Files are opened non-blocking and must be
// regular files, so a FIFO in a path's place is refused, never waited on. Any thread.
#pragma once

#include <Foundation/DeviceRoot.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelSize.h>

#include <optional>
#include <string>

namespace render {

class PngFile {
public:
    // Opens the PNG at `hostPath` and reads its header only, so that its size is known before
    // any pixel is decoded. nullopt, with a one-line reason naming the file in `error` (may be
    // null), when it cannot be opened (the system's reason), is not a regular file, is not a PNG
    // ("not a PNG screenshot", a JPEG included), or its header is damaged or claims more than
    // imageio::kMaxPixelCount pixels.
    static std::optional<PngFile> open(const std::string& hostPath, std::string* error = nullptr);

    // The size the header gives.
    imageio::PixelSize size() const { return _size; }

    // The whole image in premultiplied ARGB32 (opaque images get alpha 255). nullopt, with a
    // one-line reason in `error` (may be null), when the data is damaged, does not match the
    // header, the file is far larger than its image could need, or memory fails.
    std::optional<imageio::PixelBuffer> decode(std::string* error = nullptr) const;

    // open() and decode().
    static std::optional<imageio::PixelBuffer> read(const std::string& hostPath,
                                                    std::string* error = nullptr);

    // Writes `pixels` to `hostPath` as a PNG (RGB when opaque, else RGBA), replacing any file
    // there. False, with the reason in `error` (may be null, the system's reason for a failed
    // open or write), when the buffer is empty, the path is not a regular file (a FIFO is
    // refused without blocking) or the file cannot be written.
    static bool write(const imageio::PixelBuffer& pixels, const std::string& hostPath,
                      std::string* error = nullptr);

private:
    PngFile(std::string path, DeviceRoot::FileDescriptor file, imageio::PixelSize size)
        : _path(std::move(path)), _file(std::move(file)), _size(size) {}

    std::string _path;
    DeviceRoot::FileDescriptor _file;
    imageio::PixelSize _size;
};

} // namespace render
