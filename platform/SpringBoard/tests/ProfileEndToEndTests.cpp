// The home screen on each screen profile a device is installed with, as the dump shows it
// through the control channel.
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>
#include <testing/ViewTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using nlohmann::json;

struct Profile {
    const char* name;
    const char* screen;
    double width, height;
    // The status bar's height; the tablets' show the date beside the time.
    double statusBar;
    bool date;
    // The home-button phone centres its time.
    bool centredTime;
    // The grid's columns in portrait and the icons' size; the dock: edge to edge (the home-button
    // phone) or sized to its icons (tablets).
    int columns;
    double icon;
    bool edgeToEdgeDock, dockSizedToIcons;
};

void PrintTo(const Profile& p, std::ostream* os) {
    *os << p.name;
}

const Profile kProfiles[] = {
    {"phone_390", "390x844@3", 390, 844, 47, false, false, 4, 60, false, false},
    {"home_button_phone_375", "375x667@2", 375, 667, 20, false, true, 4, 60, true, false},
    {"widest_phone_430", "430x932@3", 430, 932, 59, false, false, 4, 60, false, false},
    {"tablet_744", "744x1133@2", 744, 1133, 24, true, false, 5, 76, false, true},
    {"tablet_1024", "1024x1366@2", 1024, 1366, 24, true, false, 6, 83.5, false, true},
};

class HomeScreenOnEachProfile : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        const SimResult installed =
            SimProcess::install(root.path(), {"--pages", "3", "--screen", GetParam().screen});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        sim = SimProcess::launch(root.path(), "springboard");
        ASSERT_TRUE(sim);
    }
    void TearDown() override {
        if (sim) {
            EXPECT_EQ(sim->quit(), 0) << sim->log();
        }
    }

    json dump() {
        std::optional<json> answer = sim->request({{"cmd", "dump"}});
        EXPECT_TRUE(answer && (*answer)["ok"] == true) << sim->log();
        return answer ? (*answer)["tree"] : json();
    }

    TemporaryDirectory root{"springboard-profile"};
    std::unique_ptr<SimProcess> sim;
};

double x0(const json& node) {
    return node["window"][0].get<double>();
}
double right(const json& node) {
    return x0(node) + node["window"][2].get<double>();
}

TEST_P(HomeScreenOnEachProfile, TheStatusBarHasTheDevicesShapeAndItsGlyphs) {
    const Profile& p = GetParam();
    const json tree = dump();
    EXPECT_EQ(tree["frame"], json({0.0, 0.0, p.width, p.height}));
    const json& bar = tree["subviews"].back();
    ASSERT_EQ(bar["class"], "UIStatusBar");
    EXPECT_EQ(bar["frame"], json({0.0, 0.0, p.width, p.statusBar}));

    const std::vector<json> labels = nodesOf(bar, "UILabel");
    ASSERT_EQ(labels.size(), p.date ? 2u : 1u);
    const json& time = labels[0];
    EXPECT_EQ(time["text"], "9:41");
    if (p.date) {
        // "Tue Jan 5": a weekday, a month and a day, right of the time.
        EXPECT_GT(x0(labels[1]), right(time));
        const std::string date = labels[1]["text"].get<std::string>();
        EXPECT_EQ(std::count(date.begin(), date.end(), ' '), 2) << date;
    }
    if (p.centredTime) {
        EXPECT_NEAR((x0(time) + right(time)) / 2, p.width / 2, 1);
    } else {
        EXPECT_LT(right(time), p.width / 3);
    }

    // Signal (not on tablets) and Wi-Fi as glyphs, the battery at the right.
    const std::vector<json> glyphs = nodesOf(bar, "UIImageView");
    EXPECT_EQ(glyphs.size(), p.date ? 1u : 2u);
    for (const json& glyph : glyphs) {
        EXPECT_FALSE(glyph["image"].is_null());
        const json& w = glyph["window"];
        EXPECT_GE(w[1].get<double>(), 0);
        EXPECT_LE(w[1].get<double>() + w[3].get<double>(), p.statusBar);
    }
}

TEST_P(HomeScreenOnEachProfile, TheGridAndTheDockAreTheDevices) {
    const Profile& p = GetParam();
    const json tree = dump();
    const std::vector<json> pages = nodesOf(tree, "SBIconListView");
    ASSERT_EQ(pages.size(), 3u);
    std::vector<double> columns;
    for (const json& icon : nodesOf(pages[0], "SBIconView")) {
        EXPECT_EQ(icon["subviews"][0]["frame"], json({0.0, 0.0, p.icon, p.icon}));
        const double x = icon["frame"][0].get<double>();
        if (std::find(columns.begin(), columns.end(), x) == columns.end()) columns.push_back(x);
    }
    EXPECT_EQ(columns.size(), size_t(p.columns));

    const std::vector<json> docks = nodesOf(tree, "SBDockView");
    ASSERT_EQ(docks.size(), 1u);
    const json& frame = docks[0]["frame"];
    const double x = frame[0].get<double>(), width = frame[2].get<double>();
    const size_t icons = nodesOf(docks[0], "SBIconView").size();
    EXPECT_EQ(icons, 4u);
    EXPECT_NEAR(x + width / 2, p.width / 2, 1e-9) << "centred";
    if (p.edgeToEdgeDock) {
        EXPECT_EQ(frame, json({0.0, p.height - frame[3].get<double>(), p.width, frame[3]}));
        EXPECT_EQ(docks[0]["subviews"][0]["cornerRadius"], 0.0);
    } else if (p.dockSizedToIcons) {
        // Four icons and their five gaps.
        EXPECT_NEAR(width, 4 * p.icon + 5 * 16, 1e-9);
    } else {
        EXPECT_EQ(x, 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, HomeScreenOnEachProfile, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
