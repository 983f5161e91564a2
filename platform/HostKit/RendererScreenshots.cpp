#include <HostKit/RendererScreenshots.h>

#include <HostKit/CommandError.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <nlohmann/json.hpp>

#include <cmath>

ControlChannel::ScreenshotWriter RendererScreenshots::writer() {
    return [](UIWindow* window, const std::string& path) {
        if (path.empty() || path.front() != '/')
            throw CommandError("screenshot wants an absolute path, not \"" + path + "\"");
        const double scale = UIScreen::mainScreen()->scale();
        std::string error;
        if (!render::Renderer::writePNG(window, path, scale, &error))
            throw CommandError("screenshot: " + error);
        const CGRect bounds = window->bounds();
        return nlohmann::json{{"path", path},
                              {"pixelWidth", std::lround(CGRectGetWidth(bounds) * scale)},
                              {"pixelHeight", std::lround(CGRectGetHeight(bounds) * scale)}};
    };
}
