// The screenshot writer: a PNG or the bare pixels of the window, byte for byte what the
// renderer drew, and nothing written where the path is not a plain file.
#include "TemporaryDeviceRoot.h"

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

using nlohmann::json;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RendererScreenshotsTest : public ::testing::Test {
protected:
    TemporaryDeviceRoot root;
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 20, 10));
    HostRunLoop loop{window};
    ControlChannel channel{loop};

    void SetUp() override {
        window->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 1, 1));
        Ref<UIView> left = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
        left->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1));
        window->addSubview(left);
        window->makeKeyAndVisible();
        channel.setScreenshotWriter(RendererScreenshots::writer());
    }
    json shoot(const std::string& path, const char* format) {
        return channel.handle({{"cmd", "screenshot"}, {"path", path}, {"format", format}});
    }
};

TEST_F(RendererScreenshotsTest, ThePixelsAreTheRenderersFrameByteForByte) {
    const std::string path = root.path() + "/frame.pixels";
    const json answer = shoot(path, "pixels");
    ASSERT_EQ(answer["ok"], true) << answer;
    const double scale = UIScreen::mainScreen()->scale();
    const int width = int(std::ceil(20 * scale)), height = int(std::ceil(10 * scale));
    EXPECT_EQ(answer["pixelWidth"], width);
    EXPECT_EQ(answer["pixelHeight"], height);

    const std::string bytes = readAll(path);
    ASSERT_EQ(bytes.size(), size_t(width) * height * 4);
    std::optional<imageio::PixelBuffer> drawn = render::Renderer::renderView(window.get(), scale);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(std::memcmp(bytes.data(), drawn->data(), bytes.size()), 0);
    uint32_t leftPixel = 0, rightPixel = 0;
    std::memcpy(&leftPixel, bytes.data() + size_t(height / 2) * width * 4, 4);
    std::memcpy(&rightPixel, bytes.data() + (size_t(height / 2) * width + width - 1) * 4, 4);
    EXPECT_EQ(leftPixel, 0xFFFF0000u);
    EXPECT_EQ(rightPixel, 0xFF0000FFu);

    // A PNG over the same file replaces it.
    ASSERT_EQ(shoot(path, "png")["ok"], true);
    EXPECT_EQ(readAll(path).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(RendererScreenshotsTest, PathsThatAreNotPlainFilesAreRefusedInBothFormats) {
    const std::string fifo = root.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(root.path() + "/folder");
    struct Case {
        const char* name;
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"relative", "frame.pixels", "absolute path"},
        {"a FIFO nobody reads", fifo, "not a regular file"},
        {"a folder", root.path() + "/folder", "cannot write"},
        {"in a missing folder", root.path() + "/missing/frame", "No such file or directory"},
    };
    for (const Case& c : cases) {
        for (const char* format : {"pixels", "png"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + format);
            const json answer = shoot(c.path, format);
            EXPECT_EQ(answer["ok"], false);
            EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << answer;
        }
    }
}

} // namespace
