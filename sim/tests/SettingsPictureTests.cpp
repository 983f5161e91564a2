// Settings and the pane's sheets as a booted device draws them, on a phone and a tablet, in light
// and dark: the Settings list, the pane, the wallpaper list's sheet, the picker over it and the
// swipe back half-way, compared with pictures checked by eye (sim/tests/golden).
// RENDER_UPDATE_GOLDEN=1 writes them anew.
#include <testing/GoldenImage.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <render/PngFile.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace testsupport;
using nlohmann::json;

struct Device {
    const char* name;
    const char* screen;
    // The pane is the first screen of a tablet's right column: nothing to swipe back to.
    bool swipesBack;
};

void PrintTo(const Device& device, std::ostream* out) {
    *out << device.name << " " << device.screen;
}

const Device kDevices[] = {
    {"phone", "390x844@1", true},
    {"tablet", "1024x1366@1", false},
};

class SettingsPictures : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        SimResult installed = SimProcess::install(root.path(), {"--screen", GetParam().screen});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
    }
    json ask(SimProcess& sim, const json& command) {
        std::optional<json> answer = sim.request(command);
        EXPECT_TRUE(answer && answer->value("ok", false))
            << command.dump() << " -> " << sim.lastLine() << "\n"
            << sim.log();
        return answer.value_or(json::object());
    }
    void settle(SimProcess& sim) { ask(sim, {{"cmd", "wait-idle"}}); }
    void expectScreen(SimProcess& sim, const std::string& name) {
        const std::string file = (root.path() / (name + ".png")).string();
        ask(sim, {{"cmd", "screenshot"}, {"path", file}});
        std::string error;
        std::optional<imageio::PixelBuffer> shot = render::PngFile::read(file, &error);
        ASSERT_TRUE(shot) << error;
        expectMatchesGolden(*shot, SETTINGS_GOLDEN_DIR, name);
    }

    TemporaryDirectory root;
};

TEST_P(SettingsPictures, TheListThePaneItsSheetsAndTheSwipeBack) {
    const Device& device = GetParam();
    for (const char* style : {"light", "dark"}) {
        SCOPED_TRACE(style);
        const std::string suffix = std::string("_") + device.name + "_" + style;
        std::unique_ptr<SimProcess> sim = SimProcess::boot(root.path());
        ASSERT_TRUE(sim);
        ask(*sim, {{"cmd", "appearance"}, {"style", style}});
        ask(*sim, {{"cmd", "open-app"}, {"bundle", "com.apple.Preferences"}});
        settle(*sim);
        expectScreen(*sim, "settings" + suffix);

        ask(*sim, {{"cmd", "tap"}, {"text", "Lumiora"}});
        settle(*sim);
        expectScreen(*sim, "pane" + suffix);

        if (device.swipesBack) {
            // A finger from the left edge, held at 40% of the width: both screens under it, the
            // titles half-way through their cross-fade. Let go there, the pane stays.
            ask(*sim, {{"cmd", "touch"}, {"phase", "down"}, {"x", 4}, {"y", 500}});
            for (double x : {40.0, 100.0, 160.0}) {
                ask(*sim, {{"cmd", "advance"}, {"seconds", 0.05}});
                ask(*sim, {{"cmd", "touch"}, {"phase", "move"}, {"x", x}, {"y", 500}});
            }
            expectScreen(*sim, "swipe_back" + suffix);
            ask(*sim, {{"cmd", "advance"}, {"seconds", 0.5}});
            ask(*sim, {{"cmd", "touch"}, {"phase", "up"}, {"x", 160}, {"y", 500}});
            settle(*sim);
        }

        ask(*sim, {{"cmd", "tap"}, {"text", "Config Lumiora"}});
        settle(*sim);
        expectScreen(*sim, "list" + suffix);

        ask(*sim, {{"cmd", "tap"}, {"text", "Page 1"}});
        settle(*sim);
        expectScreen(*sim, "picker" + suffix);
        EXPECT_EQ(sim->quit(std::chrono::seconds(20)), 0) << sim->log();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SettingsPictures, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
