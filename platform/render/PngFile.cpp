#include <render/PngFile.h>

#include <ImageIO/BigEndian.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PngEncoder.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace render {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

} // namespace

std::optional<PngFile> PngFile::open(const std::string& hostPath, std::string* error) {
    const auto fail = [&](const std::string& why) {
        setError(error, "cannot read " + hostPath + ": " + why);
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO in the path's place cannot hang the reader; refused below.
    DeviceRoot::FileDescriptor file =
        DeviceRoot::FileDescriptor::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (!file) return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    // The signature and the IHDR chunk: length, type, 13 bytes of data and its CRC.
    std::array<uint8_t, 8 + 4 + 4 + 13 + 4> head{};
    const std::optional<size_t> got = file.readInto(head);
    if (!got) return fail(std::strerror(errno));
    const std::span<const uint8_t> bytes(head.data(), *got);
    if (*got < kPngSignature.size() ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()))
        return fail("not a PNG screenshot");
    const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    if (!header) {
        const uint64_t width = *got == head.size() ? imageio::BigEndian::read32(bytes, 16) : 0;
        const uint64_t height = *got == head.size() ? imageio::BigEndian::read32(bytes, 20) : 0;
        if (width * height > imageio::kMaxPixelCount)
            return fail("the image is too large (" + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels)");
        return fail("damaged PNG header");
    }
    return PngFile(hostPath, std::move(file), header->size());
}

std::optional<imageio::PixelBuffer> PngFile::decode(std::string* error) const {
    const auto fail = [&](const std::string& why) {
        setError(error, "cannot read " + _path + ": " + why);
        return std::nullopt;
    };
    struct stat info {};
    if (::fstat(_file.get(), &info) != 0) return fail(std::strerror(errno));
    // Even stored without compression, the header's pixels need little more than four bytes
    // each; a file far larger than that is not read into memory.
    const uint64_t most = uint64_t(_size.width) * uint64_t(_size.height) * 8 + (16u << 20);
    if (uint64_t(info.st_size) > most)
        return fail("the file is too large for a " + std::to_string(_size.width) + "x" +
                    std::to_string(_size.height) + " image (" + std::to_string(info.st_size) +
                    " bytes)");
    // Read by offset, so the descriptor's own position (and a second decode) stay untouched.
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(info.st_size));
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n =
            ::pread(_file.get(), bytes.data() + have, bytes.size() - have, off_t(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) return fail("the file changed while it was read");
        have += size_t(n);
    }
    const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    if (!header || header->size() != _size) return fail("the file changed while it was read");
    std::optional<imageio::PixelBuffer> pixels = imageio::ImageDecoder::decode(bytes, *header);
    if (!pixels) {
        // The header was sound and within the pixel budget, so the data after it is at fault:
        // cut short when the file does not end in its IEND chunk.
        static constexpr std::array<uint8_t, 8> kEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
        const bool ended =
            bytes.size() >= 12 && std::equal(kEnd.begin(), kEnd.end(), bytes.end() - 12);
        return fail(ended ? "damaged PNG data" : "the PNG data is cut short");
    }
    return pixels;
}

std::optional<imageio::PixelBuffer> PngFile::read(const std::string& hostPath, std::string* error) {
    std::optional<PngFile> file = open(hostPath, error);
    return file ? file->decode(error) : std::nullopt;
}

bool PngFile::write(const imageio::PixelBuffer& pixels, const std::string& hostPath,
                    std::string* error) {
    if (!pixels.size().isPositive()) {
        setError(error, "cannot write " + hostPath + ": the image is empty");
        return false;
    }
    const auto fail = [&](int code) {
        setError(error, "cannot write " + hostPath + ": " + std::strerror(code));
        return false;
    };
    // Non-blocking, so that a FIFO in the path's place cannot hang the writer; refused below.
    const int fd =
        ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    // A FIFO that nobody reads refuses a non-blocking writer with ENXIO.
    if (fd < 0 && errno == ENXIO) {
        setError(error, "cannot write " + hostPath + ": not a regular file");
        return false;
    }
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, "cannot write " + hostPath + ": not a regular file");
        return false;
    }
    // Written as it is encoded: the file is never held whole in memory.
    int writeError = 0;
    const bool encoded = imageio::PngEncoder::encodeTo(pixels, [&](std::span<const uint8_t> bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeError = n < 0 ? errno : EIO;
                return false;
            }
            done += size_t(n);
        }
        return true;
    });
    if (::close(fd) != 0 && !writeError) writeError = errno;
    if (writeError) return fail(writeError);
    if (!encoded) {
        setError(error, "cannot write " + hostPath + ": PNG encoding failed");
        return false;
    }
    return true;
}

} // namespace render
