// The settings pane on an installed device, driven only through `lumiora-sim boot`'s control
// channel: SpringBoard → Settings → Lumiora → the switch → the wallpaper list → a pick, then a
// respring that shows the picked wallpaper behind its page and the fallback behind the others.
#include "PaneSessionTest.h"

#include <testing/HostFiles.h>
#include <testing/ViewTree.h>

#include <shared/LumioraContract.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace testsupport;
using nlohmann::json;

namespace {

// The picker's bar in a sheet: the grid runs under it, its rows start below it.
constexpr double kUnderTheBar = 44;

// A string field of a node, "" when it is missing or null.
std::string field(const json& node, const char* name) {
    auto it = node.find(name);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool showsText(const json& tree, const std::string& text) {
    std::vector<const json*> nodes;
    collect(tree, nodes);
    for (const json* n : nodes)
        if (field(*n, "text") == text) return true;
    return false;
}

// The centre of a node's window frame, moved by (dx, dy) from its top-left when given.
json tapAt(const json& node, std::optional<std::pair<double, double>> offset = std::nullopt) {
    const json& w = node["window"];
    const double x =
        offset ? w[0].get<double>() + offset->first : w[0].get<double>() + w[2].get<double>() / 2;
    const double y =
        offset ? w[1].get<double>() + offset->second : w[1].get<double>() + w[3].get<double>() / 2;
    return {{"cmd", "tap"}, {"x", x}, {"y", y}};
}

// Width and height in a baseline or progressive JPEG's SOF marker.
std::pair<int, int> jpegSize(std::string_view text) {
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 2; i + 9 < text.size();) {
        if (b[i] != 0xff) return {0, 0};
        const uint8_t marker = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2)
            return {int(b[i + 7]) << 8 | b[i + 8], int(b[i + 5]) << 8 | b[i + 6]};
        i += 2 + length;
    }
    return {0, 0};
}

class SettingsPane : public PaneSessionTest {
protected:
    SettingsPane() : PaneSessionTest("lumiora-pane-e2e") {}
    std::string defaultsRead(const std::string& key) {
        auto r = SimProcess::run(
            {"defaults", "--root", root.path().string(), "read", lumiora::kPrefsDomain, key});
        return r.out;
    }
};

TEST_F(SettingsPane, TheRoadOfOneWallpaperThroughThePane) {
    ask({{"cmd", "tap"}, {"text", "Settings"}});
    settle();
    ask({{"cmd", "tap"}, {"text", "Lumiora"}});
    settle();
    json home = tree();
    ASSERT_TRUE(showsText(home, "Disabled")) << home.dump();
    const json* toggle = findClass(home, "LUMToggleView");
    ASSERT_TRUE(toggle);

    // The disc: 90 points, at the toggle's top, centred.
    ask(tapAt(*toggle, std::pair{(*toggle)["window"][2].get<double>() / 2, 45.0}));
    settle();
    EXPECT_TRUE(showsText(tree(), "Enabled"));
    json haptics = ask({{"cmd", "haptics"}})["haptics"];
    ASSERT_EQ(haptics.size(), 1u) << haptics.dump();
    EXPECT_EQ(haptics[0]["kind"], "impact");
    EXPECT_EQ(haptics[0]["style"], "light");
    EXPECT_EQ(defaultsRead(lumiora::kToggleKey), "1\n");

    ask({{"cmd", "tap"}, {"text", "Config Lumiora"}});
    settle();
    json list = tree();
    for (const char* row : {"Fallback Wallpaper", "Page 1", "Page 2", "Page 3"})
        EXPECT_TRUE(showsText(list, row)) << row;
    EXPECT_FALSE(showsText(list, "Page 4")) << "one row per recorded page";

    ask({{"cmd", "tap"}, {"text", "Page 2"}});
    settle();
    const json picking = tree();
    const json* grid = findClass(picking, "UIImagePickerGridView");
    ASSERT_TRUE(grid) << "the picker is on screen";
    // The first (oldest) photo, its row just below the translucent bar that the grid runs under.
    ask(tapAt(*grid, std::pair{20.0, kUnderTheBar + 20.0}));
    settle();
    EXPECT_FALSE(findClass(tree(), "UIImagePickerGridView")) << "the picker closed";

    const auto wallpaper = root.path() / "var/NUV/Zentrova/Lumiora/Wallpaper1.png";
    const std::string stored = readHostFile(wallpaper).value_or("");
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(uint8_t(stored[0]), 0xff);
    EXPECT_EQ(uint8_t(stored[1]), 0xd8);
    const std::string photo =
        readHostFile(root.path() / "var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG").value_or("");
    EXPECT_EQ(jpegSize(stored), jpegSize(photo)) << "the photo at its full size";
    EXPECT_NE(jpegSize(stored).first, 0);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "var/NUV/Zentrova/Lumiora/Wallpaper0.png"));

    // The row shows its new preview.
    bool previewShown = false;
    std::vector<const json*> nodes;
    json after = tree();
    collect(after, nodes);
    for (const json* n : nodes)
        if (imagePath(*n) == "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG") previewShown = true;
    EXPECT_TRUE(previewShown) << after.dump();

    // A fallback for the pages that have no file of their own.
    ask({{"cmd", "tap"}, {"text", "Fallback Wallpaper"}});
    settle();
    const json fallbackPicking = tree();
    const json* fallbackGrid = findClass(fallbackPicking, "UIImagePickerGridView");
    ASSERT_TRUE(fallbackGrid);
    ask(tapAt(*fallbackGrid, std::pair{20.0, kUnderTheBar + 20.0}));
    settle();
    ASSERT_TRUE(std::filesystem::exists(root.path() / ("." + lumiora::fallbackWallpaperPath())));

    // The list's close button is found by what it reads ("xmark": Close) and closes the list.
    const std::optional<json> back = session->request({{"cmd", "back"}});
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["ok"], false) << "the list covers the back button";
    EXPECT_EQ(ask({{"cmd", "tap"}, {"text", "Close"}})["ok"], true);
    settle();
    const json closed = tree();
    EXPECT_FALSE(showsText(closed, "Fallback Wallpaper")) << "the list closed";
    EXPECT_TRUE(showsText(closed, "Config Lumiora")) << "the pane is in front again";

    ask({{"cmd", "home"}});
    ask({{"cmd", "respring"}});
    settle();
    // SpringBoard lays page 2's wallpaper from the new file, the others from the fallback.
    std::vector<const json*> springboard;
    json sb = tree();
    collect(sb, springboard);
    std::vector<std::string> laid;
    for (const json* n : springboard)
        if (imagePath(*n).rfind(lumiora::kWallpaperDirectory, 0) == 0)
            laid.push_back(imagePath(*n));
    EXPECT_EQ(std::count(laid.begin(), laid.end(), lumiora::wallpaperPath("Wallpaper1")), 1)
        << sb.dump();
    EXPECT_EQ(std::count(laid.begin(), laid.end(), lumiora::fallbackWallpaperPath()), 2)
        << "pages 1 and 3 show the fallback\n"
        << sb.dump();
    EXPECT_EQ(laid.size(), 3u) << sb.dump();
    EXPECT_EQ(session->quit(), 0);
}

} // namespace
