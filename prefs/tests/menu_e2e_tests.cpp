// A row's menu, dark photos and a failed save on an installed device, driven only through
// `lumiora-sim boot`'s control channel: a photo removed shows the fallback after Home, a dark
// photo shows on the home screen in dark and the light one back in light, and a save into a full
// folder keeps what was stored with one error haptic.
#include "PaneSessionTest.h"

#include <testing/FullFolder.h>
#include <testing/HostFiles.h>
#include <testing/ViewTree.h>

#include <shared/LumioraContract.h>

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PixelBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
using nlohmann::json;

namespace {

struct Colour {
    int r, g, b;
};
// Any two of these colours differ by at least 160 in two channels, far more than the tolerance of
// near(), so no screenshot can match two of them at once.
constexpr Colour kRed{220, 30, 30};
constexpr Colour kBlue{30, 40, 220};
constexpr Colour kGreen{30, 200, 60};

// A solid JPEG, as a camera's photo or a stored wallpaper holds it.
std::vector<uint8_t> solidJpeg(Colour c, int width = 300, int height = 600) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) return {};
    // Packs an opaque pixel with alpha in the top byte: kRed (220, 30, 30) becomes 0xffdc1e1e.
    const uint32_t word = 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(pixels->row(y) + size_t(x) * 4, &word, 4);
    // A failed encode gives an empty vector, the same result as a failed allocation above.
    return imageio::JpegEncoder::encode(*pixels, 0.95).value_or(std::vector<uint8_t>{});
}

// The median of each channel of a screenshot.
std::array<int, 3> medianColour(const std::filesystem::path& png) {
    const std::optional<std::string> text = readHostFile(png);
    // -1 in each channel stands for a screenshot that could not be read. Each test colour has a
    // channel of 200 or more, so near() never takes it for one of them.
    if (!text) return {-1, -1, -1};
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()),
                                         text->size());
    std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    if (!header) return {-1, -1, -1};
    std::optional<imageio::PixelBuffer> pixels = imageio::ImageDecoder::decode(bytes, *header);
    if (!pixels) return {-1, -1, -1};
    std::array<std::vector<int>, 3> channels;
    // Every second pixel of every second row is enough, a quarter of the picture. The median then
    // gives the wallpaper's colour as long as icons and text cover less than half of the samples;
    // a mean would be pulled towards them.
    for (int y = 0; y < pixels->height(); y += 2)
        for (int x = 0; x < pixels->width(); x += 2) {
            const uint32_t p = pixels->pixel(x, y);
            channels[0].push_back(int(p >> 16 & 0xff));
            channels[1].push_back(int(p >> 8 & 0xff));
            channels[2].push_back(int(p & 0xff));
        }
    std::array<int, 3> median{};
    for (int i = 0; i < 3; ++i) {
        // For an even count this is the upper of the two middle values: with 4 samples it is index
        // 2, the third smallest. nth_element puts the right value there without sorting the rest.
        auto mid = channels[i].begin() + channels[i].size() / 2;
        std::nth_element(channels[i].begin(), mid, channels[i].end());
        median[i] = *mid;
    }
    return median;
}

// Each channel may be off by up to 39, which leaves room for JPEG loss and drawing. For kRed, a
// red of 181 passes and 180 does not.
bool near(std::array<int, 3> seen, Colour c) {
    return std::abs(seen[0] - c.r) < 40 && std::abs(seen[1] - c.g) < 40 &&
           std::abs(seen[2] - c.b) < 40;
}

std::string describe(std::array<int, 3> c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
           ")";
}

class RowMenus : public PaneSessionTest {
protected:
    static constexpr const char* kDarkPhoto = "/var/mobile/Media/DCIM/100APPLE/IMG_9002.JPG";

    RowMenus() : PaneSessionTest("lumiora-menu-e2e") {}
    // Runs after the install and before the boot, so the device starts with the tweak switched on
    // and the photos in place. Page 2 and page 3 get no file of their own.
    void prepareRoot() override {
        ASSERT_EQ(SimProcess::run({"defaults", "--root", root.path().string(), "write",
                                   lumiora::kPrefsDomain, lumiora::kToggleKey, "-bool", "YES"})
                      .exitCode,
                  0);
        // Page 1 and the fallback have photos; the library holds a solid blue one to pick.
        ASSERT_TRUE(writeHostFile(host(lumiora::wallpaperPath("Wallpaper0")), solidJpeg(kRed)));
        ASSERT_TRUE(writeHostFile(host(lumiora::fallbackWallpaperPath()), solidJpeg(kGreen)));
        ASSERT_TRUE(writeHostFile(host(kDarkPhoto), solidJpeg(kBlue)));
    }
    std::filesystem::path host(const std::string& devicePath) const {
        // The leading slash has to go, because joining a path with an absolute one drops the left
        // side: root / "/var/x" would be "/var/x" on the host. The device path must therefore be
        // absolute and not empty.
        return root.path() / devicePath.substr(1);
    }
    void openList() {
        // Each text appears only once the screen before it has opened, so every tap is settled
        // before the next.
        for (const char* step : {"Settings", "Lumiora", "Config Lumiora"}) {
            ask({{"cmd", "tap"}, {"text", step}});
            settle();
        }
    }
    // A press opens the row's menu, where a plain tap would open the photo picker. The action is
    // found by its text, so it must be on screen once the menu has settled.
    void menuChoice(const std::string& row, const std::string& action) {
        ask({{"cmd", "press"}, {"text", row}});
        settle();
        ask({{"cmd", "tap"}, {"text", action}});
        settle();
    }
    // Picks the library photo at `path` in the open picker.
    void pickPhoto(const std::string& path) {
        std::vector<const json*> nodes;
        // The tree is kept in a local because `nodes` holds pointers into it.
        const json t = tree();
        collect(t, nodes);
        for (const json* n : nodes)
            if (imagePath(*n) == path && n->contains("window")) {
                // The window frame is x, y, width, height, and the tap goes to its centre: [10,
                // 100, 80, 80] is tapped at (50, 140). Only the first matching node is tapped.
                const json& w = (*n)["window"];
                ask({{"cmd", "tap"},
                     {"x", w[0].get<double>() + w[2].get<double>() / 2},
                     {"y", w[1].get<double>() + w[3].get<double>() / 2}});
                settle();
                return;
            }
        ADD_FAILURE() << "no thumbnail of " << path << " on screen";
    }
    // Takes whatever is on screen at that moment, so callers settle first unless they want a frame
    // from the middle of an animation. The name becomes the file name, and using it again writes
    // to the same path.
    std::array<int, 3> homeScreenColour(const char* name) {
        const std::filesystem::path shot = root.path() / (std::string(name) + ".png");
        ask({{"cmd", "screenshot"}, {"path", shot.string()}});
        return medianColour(shot);
    }
    std::vector<std::string> errorHaptics() {
        std::vector<std::string> found;
        // The answer is held in a variable because looping over ask(...)["haptics"] directly would
        // leave the loop with a reference into a destroyed temporary.
        const json answer = ask({{"cmd", "haptics"}});
        for (const json& h : answer["haptics"])
            if (h["kind"] == "notification") found.push_back(h["style"].get<std::string>());
        return found;
    }
};

TEST_F(RowMenus, RemovingAPagesPhotoShowsTheFallbackAfterHome) {
    settle();
    EXPECT_TRUE(near(homeScreenColour("before"), kRed)) << describe(homeScreenColour("before"));
    openList();
    menuChoice("Page 1", "Remove Photo");
    EXPECT_FALSE(std::filesystem::exists(host(lumiora::wallpaperPath("Wallpaper0"))));
    EXPECT_TRUE(std::filesystem::exists(host(lumiora::fallbackWallpaperPath())));
    // There is no respring here: going Home must be enough for the removed photo to give way to
    // the fallback.
    ask({{"cmd", "home"}});
    settle();
    const std::array<int, 3> after = homeScreenColour("after");
    EXPECT_TRUE(near(after, kGreen)) << "page 1 shows the fallback: " << describe(after);
    EXPECT_EQ(session->quit(), 0);
}

TEST_F(RowMenus, ADarkPhotoShowsInDarkAndTheLightOneInLight) {
    openList();
    // A row without a photo offers no removal, while its menu is up.
    ask({{"cmd", "press"}, {"text", "Page 2"}});
    settle();
    // Sent through the session directly, since ask() would record the expected refusal as a test
    // failure.
    std::optional<json> remove =
        session->request({{"cmd", "tap"}, {"text", "Remove Photo"}}, std::chrono::seconds(30));
    ASSERT_TRUE(remove);
    EXPECT_EQ((*remove)["ok"], false) << "Page 2 has no photo to remove";
    // The refused tap leaves the menu open, so this choice still finds its entry. It opens the
    // picker, and Cancel returns to the list with nothing stored for page 2.
    ask({{"cmd", "tap"}, {"text", "Choose Dark Photo"}});
    settle();
    ask({{"cmd", "tap"}, {"text", "Cancel"}});
    settle();

    menuChoice("Page 1", "Choose Dark Photo");
    pickPhoto(kDarkPhoto);
    ASSERT_TRUE(std::filesystem::exists(host(lumiora::wallpaperPath("Wallpaper0Dark"))));
    // The dark photo goes into a file of its own, and the light one must still be there beside it.
    ASSERT_TRUE(std::filesystem::exists(host(lumiora::wallpaperPath("Wallpaper0"))));
    ask({{"cmd", "home"}});
    settle();
    EXPECT_TRUE(near(homeScreenColour("light"), kRed)) << describe(homeScreenColour("light"));
    ask({{"cmd", "appearance"}, {"style", "dark"}});
    // The clock is moved by hand because settle() would run the fade to its end. An even mix of
    // the two photos is about (125, 35, 125), 95 away from each in red and in blue, so near()
    // refuses both.
    ask({{"cmd", "advance"}, {"seconds", 0.15}});
    const std::array<int, 3> half = homeScreenColour("half");
    EXPECT_FALSE(near(half, kRed) || near(half, kBlue)) << "mid-fade: " << describe(half);
    settle();
    const std::array<int, 3> dark = homeScreenColour("dark");
    EXPECT_TRUE(near(dark, kBlue)) << describe(dark);
    // Going back to light shows that the dark photo was chosen for the appearance and did not
    // replace the light one.
    ask({{"cmd", "appearance"}, {"style", "light"}});
    settle();
    EXPECT_TRUE(near(homeScreenColour("light-again"), kRed));
    EXPECT_EQ(session->quit(), 0);
}

TEST_F(RowMenus, ASaveIntoAFullFolderKeepsTheOldPreviewAndGivesOneErrorHaptic) {
    const std::optional<std::string> before =
        readHostFile(host(lumiora::wallpaperPath("Wallpaper0")));
    // Two empty optionals compare equal, so without this check a file missing both before and
    // after the save would pass the comparison below.
    ASSERT_TRUE(before);
    FullFolder full(host(lumiora::kWallpaperDirectory));
    // Where the folder could not be made full the save would simply succeed, so the test is
    // skipped with the reason given.
    if (!full.active()) GTEST_SKIP() << full.how();
    SCOPED_TRACE(full.how());
    openList();
    ask({{"cmd", "tap"}, {"text", "Page 1"}});
    settle();
    pickPhoto(kDarkPhoto);
    // The comparison is with the whole list, so no haptic, a second error or a notification of
    // another style fails it too.
    EXPECT_EQ(errorHaptics(), std::vector<std::string>{"error"});
    EXPECT_EQ(readHostFile(host(lumiora::wallpaperPath("Wallpaper0"))), before);
    // The row still previews the stored file, not the pick.
    std::vector<const json*> nodes;
    const json t = tree();
    collect(t, nodes);
    size_t stored = 0, picked = 0;
    for (const json* n : nodes) {
        // Each comparison adds 0 or 1, so these are counts of nodes. Exactly one node must show
        // the stored file and none the photo just picked.
        stored += imagePath(*n) == lumiora::wallpaperPath("Wallpaper0");
        picked += imagePath(*n) == kDarkPhoto;
    }
    EXPECT_EQ(stored, 1u) << t.dump();
    EXPECT_EQ(picked, 0u);
    EXPECT_EQ(session->quit(), 0);
}

} // namespace
