// lumiora-sim screenshot and contact-sheet against the real SpringBoard and its renderer.
#include "sim/tests/SimProcess.h"
#include "sim/tests/TemporaryDirectory.h"

#include <render/PngFile.h>

#include <gtest/gtest.h>

using lumsim::testing::SimProcess;
using lumsim::testing::SimResult;
using lumsim::testing::TemporaryDirectory;

namespace {

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            SimProcess::install(root.path(), {"--pages", "2", "--screen", "320x568@2"}).exitCode,
            0);
    }
    TemporaryDirectory root{"lumsim-shot"};
    TemporaryDirectory out{"lumsim-shot-out"};
};

TEST_F(Screenshot, WritesEachPageAtTheScreensScaleAndASheetOfThem) {
    std::vector<std::string> pages;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        const std::string png = (out / ("page-" + std::to_string(page) + ".png")).string();
        SimResult shot = SimProcess::run({"screenshot", "--root", root.path().string(),
                                          "springboard", "--page", std::to_string(page), png});
        ASSERT_EQ(shot.exitCode, 0) << shot.err;
        std::optional<imageio::PixelBuffer> pixels = render::PngFile::read(png);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), 640);
        EXPECT_EQ(pixels->height(), 1136);
        pages.push_back(png);
    }
    // The two pages differ: each shows its own icons.
    EXPECT_NE(render::PngFile::read(pages[0])->pixel(100, 200),
              render::PngFile::read(pages[1])->pixel(100, 200));

    const std::string sheet = (out / "sheet.png").string();
    SimResult made = SimProcess::run({"contact-sheet", sheet, pages[0], pages[1]});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::optional<imageio::PixelBuffer> pixels = render::PngFile::read(sheet);
    ASSERT_TRUE(pixels);
    EXPECT_GT(pixels->width(), 2 * 640);
    EXPECT_EQ(pixels->height(), 1136);
}

TEST_F(Screenshot, FailuresSayWhyInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const std::string png = (out / "x.png").string();
    const Case cases[] = {
        {"no such page",
         {"screenshot", "--root", root.path().string(), "springboard", "--page", "7", png}},
        {"unknown host", {"screenshot", "--root", root.path().string(), "lockscreen", png}},
        {"no output", {"screenshot", "--root", root.path().string(), "springboard"}},
        {"sheet input missing", {"contact-sheet", png, (out / "none.png").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimResult result = SimProcess::run(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

} // namespace
