// The home screen under a finger, through lumiora-sim and the real SpringBoard with the tweak:
// pages by velocity, the spring back, the bounce past the last page, the settle on the clock and
// a screenshot of a held drag, the page wallpapers split where the pages meet.
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>
#include <testing/ViewTree.h>

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PngEncoder.h>
#include <render/PngFile.h>
#include <shared/LumioraContract.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
using nlohmann::json;

namespace {

constexpr double kWidth = 390;
constexpr double kLastPage = 2 * kWidth;
// Below the last icon row and above the page dots: only wallpaper there.
constexpr double kWallpaperY = 640;

void writeSolidPng(const std::filesystem::path& path, uint32_t argb) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({390, 844});
    ASSERT_TRUE(pixels);
    pixels->fill(argb);
    std::optional<std::vector<uint8_t>> png = imageio::PngEncoder::encode(*pixels);
    ASSERT_TRUE(png);
    ASSERT_TRUE(writeHostFile(path, *png));
}

class HomeScreenDrag : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            SimProcess::install(root.path(), {"--pages", "3", "--screen", "390x844@1"}).exitCode,
            0);
        const std::filesystem::path walls =
            root / std::string(lumiora::kWallpaperDirectory).substr(1);
        writeSolidPng(walls / "Wallpaper0.png", 0xFFD02020);
        writeSolidPng(walls / "Wallpaper1.png", 0xFF2040D0);
        writeSolidPng(walls / "Wallpaper2.png", 0xFF20A040);
        writeSolidPng(walls / "defaultWallpaper.png", 0xFF808080);
        const std::vector<std::string> on = {"defaults",
                                             "--root",
                                             root.path().string(),
                                             "write",
                                             lumiora::kPrefsDomain,
                                             lumiora::kToggleKey,
                                             "-bool",
                                             "YES"};
        ASSERT_EQ(SimProcess::run(on).exitCode, 0);
        sim = SimProcess::launch(root.path());
        ASSERT_TRUE(sim);
        ASSERT_EQ(ask({{"cmd", "ping"}})["ok"], true) << sim->log();
    }

    json ask(const json& command) {
        std::optional<json> answer = sim->request(command);
        EXPECT_TRUE(answer) << command.dump() << "\n" << sim->log();
        return answer.value_or(json::object());
    }
    void touch(const char* phase, double x) {
        EXPECT_EQ(ask({{"cmd", "touch"}, {"phase", phase}, {"x", x}, {"y", 400}})["ok"], true);
    }
    void advance(double seconds) { ask({{"cmd", "advance"}, {"seconds", seconds}}); }
    double offset() {
        const json dump = ask({{"cmd", "dump"}});
        const json* folder = findClass(dump["tree"], "SBRootFolderView");
        const json* scroll = folder ? findClass(*folder, "SBIconScrollView") : nullptr;
        EXPECT_TRUE(scroll);
        return scroll ? (*scroll)["scroll"]["contentOffset"][0].get<double>() : -1;
    }
    // A finger through `xs`, 0.05 s of the clock between the points, lifted at the last.
    void drag(const std::vector<double>& xs, bool lift = true) {
        touch("down", xs.front());
        for (size_t i = 1; i < xs.size(); ++i) {
            advance(0.05);
            touch("move", xs[i]);
        }
        if (lift) touch("up", xs.back());
    }
    double settled() {
        EXPECT_EQ(ask({{"cmd", "wait-idle"}})["idle"], true);
        return offset();
    }
    uint32_t screenPixel(const std::string& name, double x, double y) {
        const std::string png = (out / (name + ".png")).string();
        EXPECT_EQ(ask({{"cmd", "screenshot"}, {"path", png}})["ok"], true);
        std::optional<imageio::PixelBuffer> pixels = render::PngFile::read(png);
        EXPECT_TRUE(pixels);
        return pixels ? pixels->pixel(static_cast<int>(x), static_cast<int>(y)) : 0;
    }

    TemporaryDirectory root{"lumsim-drag"};
    TemporaryDirectory out{"lumsim-drag-out"};
    std::unique_ptr<SimProcess> sim;
};

TEST_F(HomeScreenDrag, AFlickPagesASlowDragSpringsBackAndTheLastPageBounces) {
    // 180 points in 0.15 s: a short fast flick moves one page.
    drag({300, 240, 180, 120});
    EXPECT_EQ(settled(), kWidth);

    // A slow drag of less than half a page springs back.
    drag({300, 290, 280, 270, 260, 250, 240, 230, 220, 210, 200}, false);
    advance(0.3);
    touch("up", 200);
    EXPECT_EQ(settled(), kWidth);

    // On to the last page, then past it: held there the page stretches less than the finger
    // went, and it springs back when let go.
    drag({300, 240, 180, 120});
    EXPECT_EQ(settled(), kLastPage);
    drag({350, 300, 250, 200, 150, 100, 50}, false);
    const double stretched = offset();
    EXPECT_GT(stretched, kLastPage);
    EXPECT_LT(stretched, kLastPage + 300);
    touch("up", 50);
    // Mid-way through the settle the offset lies between where it was let go and the page.
    advance(0.1);
    const double midway = offset();
    EXPECT_GT(midway, kLastPage);
    EXPECT_LT(midway, stretched);
    EXPECT_EQ(settled(), kLastPage);

    // A flick back: mid-way it lies between the pages.
    drag({100, 160, 220, 280});
    advance(0.1);
    const double between = offset();
    EXPECT_GT(between, kWidth);
    EXPECT_LT(between, kLastPage);
    EXPECT_EQ(settled(), kWidth);
    EXPECT_EQ(sim->quit(), 0);
}

TEST_F(HomeScreenDrag, AHeldDragShowsTwoWallpapersSplitAtItsOffset) {
    const uint32_t page0 = screenPixel("page0", 200, kWallpaperY);
    ask({{"cmd", "page"}, {"index", 1}});
    const uint32_t page1 = screenPixel("page1", 200, kWallpaperY);
    ask({{"cmd", "page"}, {"index", 0}});
    ASSERT_NE(page0, page1) << "each page shows its own wallpaper";

    // Held 150 points into the swipe: page 0 fills [0, 240), page 1 begins at 240.
    drag({300, 250, 200, 150}, false);
    ASSERT_EQ(offset(), 150);
    const std::string png = (out / "held.png").string();
    ASSERT_EQ(ask({{"cmd", "screenshot"}, {"path", png}})["ok"], true);
    std::optional<imageio::PixelBuffer> held = render::PngFile::read(png);
    ASSERT_TRUE(held);
    for (int x : {10, 120, 236}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(held->pixel(x, static_cast<int>(kWallpaperY)), page0);
    }
    for (int x : {244, 300, 380}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(held->pixel(x, static_cast<int>(kWallpaperY)), page1);
    }
    // Held still, then let go: less than half a page, back to the first.
    advance(0.3);
    touch("up", 150);
    EXPECT_EQ(settled(), 0);
    EXPECT_EQ(sim->quit(), 0);
}

} // namespace
