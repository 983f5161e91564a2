// The framework's screens in the Settings app, driven through lumiora-sim's control channel: a
// sample pane whose principal class subclasses the home screen, installed as a bundle with its
// PreferenceLoader entry in a device root of the test's own.
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using nlohmann::json;

const fs::path kBundle = "var/NUV/Zentrova/Preferences/SamplePrefs.bundle";
const fs::path kEntry = "var/jb/Library/PreferenceLoader/Preferences/SamplePrefs.plist";
const char* kRowTitle = "Sample Prefs";

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>\n";
}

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
        ASSERT_TRUE(writeHostFile(
            root / kBundle / "Info.plist",
            plist("<dict><key>CFBundleExecutable</key><string>SamplePrefs</string>"
                  "<key>NSPrincipalClass</key><string>ZVSamplePaneController</string></dict>")));
        fs::copy_file(ZENTROVAKIT_SAMPLE_PANE, root / kBundle / "SamplePrefs");
        ASSERT_TRUE(writeHostFile(root / kEntry,
                                  plist(std::string("<dict><key>entry</key><dict>"
                                                    "<key>cell</key><string>PSLinkCell</string>"
                                                    "<key>bundle</key><string>SamplePrefs</string>"
                                                    "<key>isController</key><true/>"
                                                    "<key>label</key><string>") +
                                        kRowTitle + "</string><key>bundlePath</key><string>/" +
                                        kBundle.string() + "</string></dict></dict>")));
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
    // Settings lists the pane; its row pushes the home screen.
    ASSERT_TRUE(tapLabel(*sim, kRowTitle)) << sim->log();
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_TRUE(shows(*sim, "Sample")) << sim->log();
    EXPECT_TRUE(shows(*sim, "v0.1"));

    // Config: the subclass presents its list; the header's xmark, sent with no target, reaches
    // the list through the responder chain and closes it.
    ASSERT_TRUE(tapLabel(*sim, "Config Sample"));
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    ASSERT_TRUE(shows(*sim, "Items")) << "pushPrefsVC ran in the subclass";
    EXPECT_FALSE(shows(*sim, "Continue")) << "and presentTutorialVC did not";
    const auto title = labelCentre(request(*sim, {{"cmd", "dump"}})["tree"], "Items");
    ASSERT_TRUE(title);
    // The xmark sits 8 points in from the bar's leading edge, 44 points square.
    request(*sim, {{"cmd", "tap"}, {"x", 8 + 22}, {"y", title->second}});
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_FALSE(shows(*sim, "Items")) << "dismissVC reached the list and closed it";
    EXPECT_TRUE(shows(*sim, "Config Sample"));

    // Tutorial: one light haptic, the tutorial presented; a swipe, then Done closes it.
    ASSERT_TRUE(tapLabel(*sim, "Tutorial"));
    request(*sim, {{"cmd", "advance"}, {"seconds", 1}});
    const json haptics = request(*sim, {{"cmd", "haptics"}})["haptics"];
    ASSERT_EQ(haptics.size(), 1u) << haptics.dump();
    EXPECT_EQ(haptics[0]["kind"], "impact");
    EXPECT_EQ(haptics[0]["style"], "light");

    EXPECT_TRUE(shows(*sim, "A walk through tutorial how to use Sample"))
        << "presentTutorialVC ran in the subclass";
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
