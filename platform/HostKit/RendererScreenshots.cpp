#include <HostKit/RendererScreenshots.h>

#include <HostKit/CommandError.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Non-blocking, so that a FIFO in the path's place cannot hang the host; refused, as anything
// else that is not a regular file.
void writePixels(const imageio::PixelBuffer& pixels, const std::string& path) {
    const auto fail = [&](const std::string& why) {
        throw CommandError("screenshot: cannot write " + path + ": " + why);
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("not a regular file");
    }
    const uint8_t* data = pixels.data();
    size_t left = pixels.byteCount();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            fail(std::strerror(code));
        }
        data += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0) fail(std::strerror(errno));
}

} // namespace

ControlChannel::ScreenshotWriter RendererScreenshots::writer() {
    return [](UIWindow* window, const std::string& path, ControlChannel::ScreenshotFormat format) {
        if (path.empty() || path.front() != '/')
            throw CommandError("screenshot wants an absolute path, not \"" + path + "\"");
        const double scale = UIScreen::mainScreen()->scale();
        std::string error;
        if (format == ControlChannel::ScreenshotFormat::Pixels) {
            std::optional<imageio::PixelBuffer> pixels =
                render::Renderer::renderView(window, scale, &error);
            if (!pixels) throw CommandError("screenshot: " + error);
            writePixels(*pixels, path);
            return nlohmann::json{{"path", path},
                                  {"pixelWidth", pixels->width()},
                                  {"pixelHeight", pixels->height()}};
        }
        if (!render::Renderer::writePNG(window, path, scale, &error))
            throw CommandError("screenshot: " + error);
        const CGRect bounds = window->bounds();
        return nlohmann::json{{"path", path},
                              {"pixelWidth", std::lround(CGRectGetWidth(bounds) * scale)},
                              {"pixelHeight", std::lround(CGRectGetHeight(bounds) * scale)}};
    };
}
