#include <HostKit/RendererScreenshots.h>

#include <HostKit/CommandArguments.h>
#include <HostKit/CommandError.h>
#include <ImageIO/PixelRect.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// The last frame a "changes" screenshot drew, and the client's tag for it.
struct LastFrame {
    std::optional<imageio::PixelBuffer> pixels;
    int64_t tag = 0;
};

// The smallest rectangle holding every pixel where the two (same-sized) frames differ; empty
// when none do.
imageio::PixelRect changedRect(const imageio::PixelBuffer& before,
                               const imageio::PixelBuffer& after) {
    const size_t rowBytes = size_t(after.stride());
    int top = 0;
    while (top < after.height() && std::memcmp(before.row(top), after.row(top), rowBytes) == 0)
        ++top;
    if (top == after.height()) return {};
    int bottom = after.height() - 1;
    while (std::memcmp(before.row(bottom), after.row(bottom), rowBytes) == 0)
        --bottom;
    // Columns: each changed row narrows the search for the next.
    int left = after.width(), right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(before.row(y));
        const auto* b = reinterpret_cast<const uint32_t*>(after.row(y));
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int r = after.width() - 1;
        while (r > right && a[r] == b[r])
            --r;
        right = std::max(right, r);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Writes `rect`'s rows of `pixels` to `path`. Non-blocking, so that a FIFO in the path's place
// cannot hang the host; refused, as anything else that is not a regular file.
void writeRows(const imageio::PixelBuffer& pixels, imageio::PixelRect rect,
               const std::string& path) {
    const auto fail = [&](const std::string& why) {
        throw CommandError("screenshot: cannot write " + path + ": " + why);
    };
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("not a regular file");
    }
    // The rows as slices of memory (one, when whole rows lie one after another), written with
    // as few system calls as the kernel allows: a patch of a few hundred rows costs one or two.
    const size_t rowBytes = size_t(rect.width) * 4;
    const bool contiguous = rect.x == 0 && rect.width == pixels.width();
    std::vector<iovec> slices;
    for (int y = rect.y; y < rect.y + rect.height; y += contiguous ? rect.height : 1) {
        const size_t rows = contiguous ? size_t(rect.height) : 1;
        slices.push_back(
            {const_cast<uint8_t*>(pixels.row(y)) + size_t(rect.x) * 4, rowBytes * rows});
    }
    int code = 0;
    for (size_t first = 0; first < slices.size() && !code;) {
        const int count = int(std::min<size_t>(slices.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, slices.data() + first, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            break;
        }
        // Past the slices written whole; a short write leaves the rest of one to go.
        for (size_t left = size_t(n); left > 0;) {
            iovec& slice = slices[first];
            const size_t taken = std::min(left, slice.iov_len);
            slice.iov_base = static_cast<uint8_t*>(slice.iov_base) + taken;
            slice.iov_len -= taken;
            left -= taken;
            if (slice.iov_len == 0) ++first;
        }
    }
    if (::close(fd) != 0 && !code) code = errno;
    if (code) fail(std::strerror(code));
}

nlohmann::json writeChanges(UIWindow* window, const std::string& path,
                            const nlohmann::json& command, double scale, LastFrame& last) {
    const int64_t since = CommandArguments::integer(command, "since");
    const int64_t tag = CommandArguments::integer(command, "tag");
    std::string error;
    std::optional<imageio::PixelBuffer> pixels =
        render::Renderer::renderView(window, scale, &error);
    if (!pixels) throw CommandError("screenshot: " + error);
    const bool comparable =
        last.pixels && last.tag == since && last.pixels->size() == pixels->size();
    const imageio::PixelRect changed =
        comparable ? changedRect(*last.pixels, *pixels) : imageio::PixelRect::of(pixels->size());
    nlohmann::json answer{{"path", path},
                          {"pixelWidth", pixels->width()},
                          {"pixelHeight", pixels->height()},
                          {"changed", nullptr}};
    if (changed.isEmpty()) return answer;
    writeRows(*pixels, changed, path);
    answer["changed"] = {changed.x, changed.y, changed.width, changed.height};
    last.pixels = std::move(pixels);
    last.tag = tag;
    return answer;
}

} // namespace

ControlChannel::ScreenshotWriter RendererScreenshots::writer() {
    auto last = std::make_shared<LastFrame>();
    return [last](UIWindow* window, const std::string& path, const nlohmann::json& command) {
        if (path.empty() || path.front() != '/')
            throw CommandError("screenshot wants an absolute path, not \"" + path + "\"");
        const std::string format =
            command.contains("format") ? CommandArguments::string(command, "format") : "png";
        const double scale = UIScreen::mainScreen()->scale();
        if (format == "changes") return writeChanges(window, path, command, scale, *last);
        if (format != "png") throw CommandError("\"format\" must be \"png\" or \"changes\"");
        std::string error;
        if (!render::Renderer::writePNG(window, path, scale, &error))
            throw CommandError("screenshot: " + error);
        const CGRect bounds = window->bounds();
        return nlohmann::json{{"path", path},
                              {"pixelWidth", std::lround(CGRectGetWidth(bounds) * scale)},
                              {"pixelHeight", std::lround(CGRectGetHeight(bounds) * scale)}};
    };
}
