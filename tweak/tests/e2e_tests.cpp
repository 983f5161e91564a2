// The real SpringBoard with the tweak injected by the loader, driven through lumiora-sim.
#include <ImageIO/PixelBuffer.h>
#include <render/PngFile.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>
#include <testing/ViewTree.h>

#include <shared/LumioraContract.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;
using nlohmann::json;

namespace {

const std::string kDomain = lumiora::kPrefsDomain;

// Runs the simulator's defaults command against `root` and returns its standard output. A nonzero
// exit is recorded with EXPECT because ASSERT cannot be used in a function that returns a value;
// the output is returned even then.
std::string defaults(const std::filesystem::path& root, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"defaults", "--root", root.string()};
    all.insert(all.end(), args.begin(), args.end());
    SimResult result = SimProcess::run(all);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// The home screen's scroll view: the root folder view's subview that pages.
const json* scrollView(const json& tree) {
    // The result points into `tree`, so the caller has to keep that document alive while using it.
    // Null means no root folder view, or none of its subviews has "ScrollView" in its class name.
    const json* rootFolder = findClass(tree, "SBRootFolderView");
    if (!rootFolder) return nullptr;
    for (const json& child : (*rootFolder)["subviews"])
        if (child.value("class", "").find("ScrollView") != std::string::npos) return &child;
    return nullptr;
}

// The horizontal part of a view's frame, its height and its image's path. The y origin is not
// kept, so comparisons do not cover it.
struct Wallpaper {
    double x, width, height;
    std::string path;
    bool operator==(const Wallpaper&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Wallpaper.
void PrintTo(const Wallpaper& w, std::ostream* os) {
    *os << "{x " << w.x << ", " << w.width << "x" << w.height << ", " << w.path << "}";
}

// The wallpaper views the tweak laid at the bottom of the scroll view, bottom first.
std::vector<Wallpaper> wallpapers(SimProcess& sim) {
    std::optional<json> answer = sim.request({{"cmd", "dump"}});
    EXPECT_TRUE(answer && (*answer)["ok"] == true) << sim.log();
    if (!answer) return {};
    const json* scroll = scrollView((*answer)["tree"]);
    EXPECT_NE(scroll, nullptr);
    std::vector<Wallpaper> found;
    if (!scroll) return found;
    for (const json& child : (*scroll)["subviews"]) {
        if (child["class"] != "LUMPageWallpaperView") break;
        const json& image = child["image"];
        const json& frame = child["frame"];
        std::string path = "<none>";
        if (image.is_object() && image["path"].is_string()) path = image["path"].get<std::string>();
        found.push_back(
            {frame[0].get<double>(), frame[2].get<double>(), frame[3].get<double>(), path});
    }
    return found;
}

std::string page(int i) {
    return std::string(lumiora::kWallpaperDirectory) + "/Wallpaper" + std::to_string(i) + ".png";
}

class SpringBoardWithTweak : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: the copies below read photos and write into a directory that nothing
        // else in this fixture creates.
        ASSERT_EQ(SimProcess::install(root.path(), {"--pages", "3"}).exitCode, 0);
        // Wallpapers for page 1 and the fallback: photos from the library, JPEG data under the
        // ".png" names as the settings pane writes them.
        const std::filesystem::path photos = root / "var/mobile/Media/DCIM/100APPLE";
        // The leading slash is dropped because joining an absolute path with `/` would discard
        // `root` and point at the host's own directory.
        const std::filesystem::path walls =
            root / std::string(lumiora::kWallpaperDirectory).substr(1);
        std::filesystem::copy_file(photos / "IMG_0001.JPG", walls / "Wallpaper1.png");
        std::filesystem::copy_file(photos / "IMG_0002.JPG", walls / "defaultWallpaper.png");
    }
    TemporaryDirectory root{"lumiora-e2e"};
};

TEST_F(SpringBoardWithTweak, SwitchOnLaysEachPagesWallpaperBehindItsPage) {
    defaults(root.path(), {"write", kDomain, lumiora::kToggleKey, "-bool", "YES"});
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);

    const std::vector<Wallpaper> laid = wallpapers(*sim);
    const std::vector<Wallpaper> expected = {
        {780, 390, 844, lumiora::fallbackWallpaperPath()},
        {390, 390, 844, page(1)},
        {0, 390, 844, lumiora::fallbackWallpaperPath()},
    };
    EXPECT_EQ(laid, expected) << sim->log();
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kTotalPagesKey}), "3\n");
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kImageArrayKey}),
              "(\n    Wallpaper0,\n    Wallpaper1,\n    Wallpaper2\n)\n");

    // A page made or removed while the home screen is shown is counted, and its wallpaper laid
    // or taken away, at once: never the system wallpaper until the next appearance.
    ASSERT_TRUE(sim->request({{"cmd", "add-page"}}));
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kTotalPagesKey}), "4\n");
    const std::vector<Wallpaper> grown = wallpapers(*sim);
    ASSERT_EQ(grown.size(), 4u) << sim->log();
    EXPECT_EQ(grown[0], (Wallpaper{1170, 390, 844, lumiora::fallbackWallpaperPath()}));
    EXPECT_EQ(grown[2].path, page(1));
    ASSERT_TRUE(sim->request({{"cmd", "remove-page"}}));
    ASSERT_TRUE(sim->request({{"cmd", "remove-page"}}));
    const std::vector<Wallpaper> shrunk = wallpapers(*sim);
    const std::vector<Wallpaper> two = {{390, 390, 844, page(1)},
                                        {0, 390, 844, lumiora::fallbackWallpaperPath()}};
    EXPECT_EQ(shrunk, two) << "no wallpaper is left behind a removed page";
    // A return to the home screen lays the same set again, not a second one.
    ASSERT_TRUE(sim->request({{"cmd", "open-app"}}));
    ASSERT_TRUE(sim->request({{"cmd", "home"}}));
    EXPECT_EQ(wallpapers(*sim), two);
    EXPECT_EQ(sim->quit(), 0);
}

// The switch is not written here, so this also covers a missing setting reading as off. The count
// and names come from the page-count hook, which is installed whatever the switch says.
TEST_F(SpringBoardWithTweak, SwitchOffLaysNothingButStillRecordsThePages) {
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    EXPECT_TRUE(wallpapers(*sim).empty()) << sim->log();
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kTotalPagesKey}), "3\n");
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kImageArrayKey}),
              "(\n    Wallpaper0,\n    Wallpaper1,\n    Wallpaper2\n)\n");
    EXPECT_EQ(sim->quit(), 0);
}

// The text's centre in window points, from a dump.
std::optional<std::pair<double, double>> centreOf(const json& tree, const std::string& text) {
    if (tree["text"] == text) {
        const json& w = tree["window"];
        return std::pair{w[0].get<double>() + w[2].get<double>() / 2,
                         w[1].get<double>() + w[3].get<double>() / 2};
    }
    for (const json& child : tree["subviews"])
        if (auto found = centreOf(child, text)) return found;
    return std::nullopt;
}

// A page made or emptied in edit mode, through the control channel only: Done makes the count
// and the wallpapers follow, the new page showing the fallback, and no view is left behind a page
// that went. On a phone and on a tablet.
struct Device {
    const char* name;
    const char* screen;
    const char* orientation;
};

class EditModeWithTweak : public SpringBoardWithTweak,
                          public ::testing::WithParamInterface<Device> {};

TEST_P(EditModeWithTweak, ANewPageShowsTheFallbackAndAnEmptiedPageLeavesNoWallpaper) {
    ASSERT_EQ(SimProcess::install(root.path(), {"--screen", GetParam().screen}).exitCode, 0);
    defaults(root.path(), {"write", kDomain, lumiora::kToggleKey, "-bool", "YES"});
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    ASSERT_TRUE(sim->request({{"cmd", "rotate"}, {"orientation", GetParam().orientation}}));
    ASSERT_TRUE(sim->request({{"cmd", "wait-idle"}}));
    const json tree = (*sim->request({{"cmd", "dump"}}))["tree"];
    const double width = tree["frame"][2].get<double>(), height = tree["frame"][3].get<double>();
    ASSERT_EQ(wallpapers(*sim).size(), 3u);
    auto send = [&](const json& command) {
        std::optional<json> answer = sim->request(command);
        EXPECT_TRUE(answer && (*answer)["ok"] == true) << command.dump() << sim->log();
        return answer ? *answer : json();
    };
    auto touch = [&](const char* phase, double x, double y) {
        send({{"cmd", "touch"}, {"phase", phase}, {"x", x}, {"y", y}});
    };
    // Held at a side edge for `turns` dwells, then away from it while the pages settle.
    auto holdAtEdge = [&](double x, int turns) {
        touch("move", x, height / 2);
        for (int i = 0; i < turns; ++i)
            send({{"cmd", "advance"}, {"seconds", 0.65}});
        touch("move", width / 2, height / 3);
        send({{"cmd", "advance"}, {"seconds", 0.6}});
    };

    // A long press, then lifting: nothing opens.
    send({{"cmd", "press"}, {"text", "Mail"}});
    send({{"cmd", "advance"}, {"seconds", 0.3}});
    ASSERT_TRUE(centreOf((*sim->request({{"cmd", "dump"}}))["tree"], "Edit Home Screen"));
    send({{"cmd", "tap"}, {"text", "Edit Home Screen"}});
    send({{"cmd", "advance"}, {"seconds", 0.4}});
    const auto mail = *centreOf((*sim->request({{"cmd", "dump"}}))["tree"], "Mail");
    touch("down", mail.first, mail.second);
    touch("move", mail.first + 20, mail.second);
    holdAtEdge(width - 4, 3);
    touch("up", width / 2, height / 3);
    send({{"cmd", "tap"}, {"text", "Done"}});
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kTotalPagesKey}), "4\n");
    const std::vector<Wallpaper> grown = wallpapers(*sim);
    ASSERT_EQ(grown.size(), 4u) << sim->log();
    EXPECT_EQ(grown[0], (Wallpaper{3 * width, width, height, lumiora::fallbackWallpaperPath()}));

    // Back to the first page: the fourth page is left empty and goes at Done.
    send({{"cmd", "press"}, {"x", width / 2}, {"y", height * 0.78}});
    const auto moved = *centreOf((*sim->request({{"cmd", "dump"}}))["tree"], "Mail");
    touch("down", moved.first, moved.second);
    touch("move", moved.first - 20, moved.second);
    holdAtEdge(4, 3);
    touch("up", width / 2, height / 3);
    send({{"cmd", "tap"}, {"text", "Done"}});
    EXPECT_EQ(defaults(root.path(), {"read", kDomain, lumiora::kTotalPagesKey}), "3\n");
    const std::vector<Wallpaper> shrunk = wallpapers(*sim);
    ASSERT_EQ(shrunk.size(), 3u) << "no wallpaper behind the page that went";
    EXPECT_EQ(shrunk[0].x, 2 * width);
    EXPECT_EQ(sim->quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, EditModeWithTweak,
                         ::testing::Values(Device{"phone", "390x844@3", "portrait"},
                                           Device{"tablet", "1024x1366@2", "portrait"},
                                           Device{"tablet_in_landscape", "1024x1366@2",
                                                  "landscape-left"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One colour, as a PNG (the layering reads a file's format from its content, not its name).
void writeSolid(const std::filesystem::path& path, uint32_t argb) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({48, 64});
    ASSERT_TRUE(pixels);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x)
            reinterpret_cast<uint32_t*>(pixels->row(y))[x] = argb;
    ASSERT_TRUE(render::PngFile::write(*pixels, path.string()));
}

// On a tablet the home screen turns with the device: every page's wallpaper covers its page
// again, the page shown stays shown, and the screenshot, the turned screen, shows that page's
// own wallpaper out to its edges. Turned back, the same.
TEST_F(SpringBoardWithTweak, OnATabletTurningKeepsEachWallpaperOnItsPage) {
    ASSERT_EQ(SimProcess::install(root.path(), {"--screen", "1024x1366@2"}).exitCode, 0);
    const std::filesystem::path walls = root / std::string(lumiora::kWallpaperDirectory).substr(1);
    constexpr uint32_t kRed = 0xffd01010, kBlue = 0xff1010d0;
    writeSolid(walls / "Wallpaper1.png", kRed);
    writeSolid(walls / "defaultWallpaper.png", kBlue);
    defaults(root.path(), {"write", kDomain, lumiora::kToggleKey, "-bool", "YES"});
    auto sim = SimProcess::launch(root.path());
    ASSERT_TRUE(sim);
    ASSERT_TRUE(sim->request({{"cmd", "page"}, {"index", 1}}));

    struct Turn {
        const char* orientation;
        double width, height;
    };
    for (const Turn& turn : {Turn{"landscape-left", 1366, 1024},
                             Turn{"landscape-right", 1366, 1024}, Turn{"portrait", 1024, 1366}}) {
        SCOPED_TRACE(turn.orientation);
        const std::optional<json> turned =
            sim->request({{"cmd", "rotate"}, {"orientation", turn.orientation}});
        ASSERT_TRUE(turned);
        EXPECT_EQ((*turned)["orientation"], turn.orientation) << turned->dump();
        ASSERT_TRUE(sim->request({{"cmd", "wait-idle"}}));
        const double w = turn.width, h = turn.height;
        const std::vector<Wallpaper> expected = {{2 * w, w, h, lumiora::fallbackWallpaperPath()},
                                                 {w, w, h, page(1)},
                                                 {0, w, h, lumiora::fallbackWallpaperPath()}};
        EXPECT_EQ(wallpapers(*sim), expected) << sim->log();
        const json tree = (*sim->request({{"cmd", "dump"}}))["tree"];
        EXPECT_EQ(tree["frame"], json({0.0, 0.0, w, h}));
        EXPECT_EQ((*scrollView(tree))["scroll"]["contentOffset"], json({w, 0.0}))
            << "the page shown stays shown";

        const std::string shot = (root / "turned.png").string();
        ASSERT_TRUE(sim->request({{"cmd", "screenshot"}, {"path", shot}}));
        std::optional<imageio::PixelBuffer> pixels = render::PngFile::read(shot);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), int(2 * w));
        EXPECT_EQ(pixels->height(), int(2 * h));
        for (double y : {0.2, 0.5, 0.7})
            for (int x : {0, pixels->width() - 1}) {
                const uint32_t p = pixels->pixel(x, int(y * pixels->height()));
                EXPECT_NEAR(int(p >> 16 & 0xff), 0xd0, 12) << x << "," << y;
                EXPECT_NEAR(int(p & 0xff), 0x10, 12) << x << "," << y << ": not the fallback";
            }
    }
    EXPECT_EQ(sim->quit(), 0);
}

} // namespace
