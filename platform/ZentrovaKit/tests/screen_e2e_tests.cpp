// The framework's screens in a host process, driven through lumiora-sim's control channel: a
// sample settings host stands in for the Settings app in a device root of the test's own.
#include "sim/tests/SimProcess.h"
#include "sim/tests/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using lumsim::testing::SimProcess;
using lumsim::testing::SimResult;
using lumsim::testing::TemporaryDirectory;
using nlohmann::json;

const fs::path kSettingsHost = "Applications/Preferences.app/Preferences";

// The window position of the centre of the first label showing `text`: frames are in their
// superview's coordinates, a scroll view's subviews in its content's.
std::optional<std::pair<double, double>> labelCentre(const json& node, const std::string& text,
                                                     double x = 0, double y = 0) {
    const json& f = node["frame"];
    const double left = x + f[0].get<double>(), top = y + f[1].get<double>();
    if (node["text"].is_string() && node["text"] == text)
        return std::make_pair(left + f[2].get<double>() / 2, top + f[3].get<double>() / 2);
    double ox = 0, oy = 0;
    if (node["scroll"].is_object()) {
        ox = node["scroll"]["contentOffset"][0].get<double>();
        oy = node["scroll"]["contentOffset"][1].get<double>();
    }
    for (const json& child : node.value("subviews", json::array()))
        if (auto found = labelCentre(child, text, left - ox, top - oy)) return found;
    return std::nullopt;
}

class ScreenEndToEnd : public ::testing::Test {
protected:
    TemporaryDirectory root{"zentrovakit-e2e"};

    void SetUp() override {
        const SimResult installed = SimProcess::install(root.path(), {"--pages", "1"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        fs::create_directories((root / kSettingsHost).parent_path());
        fs::copy_file(ZENTROVAKIT_SAMPLE_HOST, root / kSettingsHost,
                      fs::copy_options::overwrite_existing);
    }

    json request(SimProcess& sim, const json& command) {
        std::optional<json> answer = sim.request(command);
        EXPECT_TRUE(answer) << sim.lastLine() << "\n" << sim.log();
        if (!answer) return json::object();
        EXPECT_EQ((*answer)["ok"], true) << answer->dump();
        return *answer;
    }

    // Taps the label showing `text`; false when the screen shows none.
    bool tapLabel(SimProcess& sim, const std::string& text) {
        const json tree = request(sim, {{"cmd", "dump"}})["tree"];
        const auto centre = labelCentre(tree, text);
        if (!centre) return false;
        request(sim, {{"cmd", "tap"}, {"x", centre->first}, {"y", centre->second}});
        return true;
    }

    bool shows(SimProcess& sim, const std::string& text) {
        return labelCentre(request(sim, {{"cmd", "dump"}})["tree"], text).has_value();
    }
};

TEST_F(ScreenEndToEnd, TheEntriesReachTheSubclassAndTheirScreensOpenAndClose) {
    auto sim =
        SimProcess::launch(root.path(), "settings",
                           {std::string("LSAN_OPTIONS=suppressions=") + LUM_LSAN_SUPPRESSIONS});
    ASSERT_TRUE(sim);
    EXPECT_TRUE(shows(*sim, "Sample"));
    EXPECT_TRUE(shows(*sim, "v0.1"));

    // Config: the subclass presents its list; the header's xmark, sent with no target, reaches
    // the list through the responder chain and closes it.
    ASSERT_TRUE(tapLabel(*sim, "Config Sample"));
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    json calls = request(*sim, {{"cmd", "entry-calls"}});
    EXPECT_EQ(calls["pushPrefsVC"], 1);
    EXPECT_EQ(calls["presentTutorialVC"], 0);
    ASSERT_TRUE(shows(*sim, "Items"));
    const auto title = labelCentre(request(*sim, {{"cmd", "dump"}})["tree"], "Items");
    ASSERT_TRUE(title);
    // The xmark sits 8 points in from the bar's leading edge, 44 points square.
    request(*sim, {{"cmd", "tap"}, {"x", 8 + 22}, {"y", title->second}});
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(request(*sim, {{"cmd", "entry-calls"}})["dismissVC"], 1);
    EXPECT_FALSE(shows(*sim, "Items"));

    // Tutorial: one light haptic, the tutorial presented; a swipe, then Done closes it.
    ASSERT_TRUE(tapLabel(*sim, "Tutorial"));
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    calls = request(*sim, {{"cmd", "entry-calls"}});
    EXPECT_EQ(calls["presentTutorialVC"], 1);
    EXPECT_EQ(calls["pushPrefsVC"], 1);
    const json haptics = request(*sim, {{"cmd", "haptics"}})["haptics"];
    ASSERT_EQ(haptics.size(), 1u) << haptics.dump();
    EXPECT_EQ(haptics[0]["kind"], "impact");
    EXPECT_EQ(haptics[0]["style"], "light");

    EXPECT_TRUE(shows(*sim, "A walk through tutorial how to use Sample"));
    EXPECT_TRUE(shows(*sim, "Continue"));
    request(*sim, {{"cmd", "swipe"}, {"from", {320, 450}}, {"to", {60, 450}}, {"seconds", 0.3}});
    EXPECT_TRUE(shows(*sim, "Done"));
    EXPECT_FALSE(shows(*sim, "Continue"));
    const fs::path shot = root / "tutorial.png";
    const json written = request(*sim, {{"cmd", "screenshot"}, {"path", shot.string()}});
    EXPECT_TRUE(fs::exists(shot)) << written.dump();

    ASSERT_TRUE(tapLabel(*sim, "Done"));
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_FALSE(shows(*sim, "Done"));
    EXPECT_TRUE(shows(*sim, "Config Sample")) << "back on the home screen";
    EXPECT_EQ(sim->quit(), 0) << sim->log();
}

} // namespace
