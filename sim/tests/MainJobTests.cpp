// The README's main job, scripts/demo.sh, run as a user runs it (on the built tree, pictures in a
// temporary folder): a broken road fails the build.

#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <ImageIO/BigEndian.h>
#include <render/PngFile.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace testsupport;

namespace fs = std::filesystem;

struct DemoRun {
    int status = -1;
    std::string output;
};

DemoRun runDemo(const fs::path& out) {
    const std::string command = "bash '" LUM_SOURCE_DIR
                                "/scripts/demo.sh' --no-build --build '" LUM_BINARY_DIR
                                "' --out '" +
                                out.string() + "' 2>&1";
    DemoRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        run.output.append(chunk, got);
    run.status = ::pclose(pipe);
    return run;
}

uint32_t be32(const std::string& bytes, size_t at) {
    return imageio::BigEndian::read32(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, at);
}

TEST(MainJob, WalksTheRoadOfOneWallpaperAndPicturesEveryStep) {
    TemporaryDirectory out("lumsim-demo");
    DemoRun run = runDemo(out.path());
    ASSERT_EQ(run.status, 0) << run.output;

    const char* const steps[] = {"home-before", "settings", "pane-off",   "pane-on",    "tutorial",
                                 "list-before", "picker",   "list-after", "page-1",     "mid-swipe",
                                 "page-2",      "page-3",   "page-4",     "page-1-dark"};
    int index = 0;
    for (const char* step : steps) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.png", ++index, step);
        const fs::path shot = out / "screenshots" / name;
        SCOPED_TRACE(shot);
        std::optional<render::PngFile> png = render::PngFile::open(shot.string());
        ASSERT_TRUE(png);
        EXPECT_EQ(png->size().width, 1170);
        EXPECT_NE(run.output.find(shot.string()), std::string::npos) << "not printed";
    }
    // The device in a browser: Chromium's picture of the whole page with the pane open.
    const fs::path browser = out / "screenshots" / "browser.png";
    std::optional<render::PngFile> page = render::PngFile::open(browser.string());
    ASSERT_TRUE(page) << run.output;
    EXPECT_EQ(page->size(), (imageio::PixelSize{1200, 960}));
    EXPECT_NE(run.output.find(browser.string()), std::string::npos) << "not printed";

    // The page with its own photo and the fallback page differ; the two fallback pages match
    // below the icons (the dock and the wallpaper's lower half).
    auto page1 = render::PngFile::read((out / "screenshots/09-page-1.png").string());
    auto page2 = render::PngFile::read((out / "screenshots/11-page-2.png").string());
    auto page4 = render::PngFile::read((out / "screenshots/13-page-4.png").string());
    ASSERT_TRUE(page1 && page2 && page4);
    EXPECT_NE(page1->pixel(585, 1900), page2->pixel(585, 1900));
    EXPECT_EQ(page2->pixel(585, 2000), page4->pixel(585, 2000));
    // In dark, page 1 shows its dark photo.
    auto dark = render::PngFile::read((out / "screenshots/14-page-1-dark.png").string());
    ASSERT_TRUE(dark);
    EXPECT_NE(page1->pixel(585, 1900), dark->pixel(585, 1900));

    std::optional<render::PngFile> sheet = render::PngFile::open((out / "road.png").string());
    ASSERT_TRUE(sheet);
    EXPECT_GT(sheet->size().height, sheet->size().width / 2) << "a grid, not one row";

    // The animation: an APNG whose frame count is the number of its frames.
    const std::string apng = readHostFile(out / "road.apng").value_or("");
    ASSERT_GT(apng.size(), 8u);
    size_t at = 8, frames = 0, declared = 0;
    std::set<std::string> types;
    while (at + 12 <= apng.size()) {
        const uint32_t length = be32(apng, at);
        const std::string type = apng.substr(at + 4, 4);
        types.insert(type);
        if (type == "acTL") declared = be32(apng, at + 8);
        if (type == "fcTL") ++frames;
        at += 12 + length;
    }
    EXPECT_EQ(at, apng.size());
    EXPECT_TRUE(types.contains("fdAT"));
    EXPECT_GT(frames, 20u);
    EXPECT_EQ(declared, frames);

    // What was recorded, as printed.
    for (const char* record : {"toggleLumiora = 1;", "totalPages = 4;", "Wallpaper0.png",
                               "Wallpaper0Dark.png", "Wallpaper2.png", "defaultWallpaper.png",
                               "JPEG 3024x4032", "JPEG 1440x1920", "ii  com.zentrova.lumiora"})
        EXPECT_NE(run.output.find(record), std::string::npos) << record << "\n" << run.output;
    EXPECT_FALSE(fs::exists(out / "device/var/NUV/Zentrova/Lumiora/Wallpaper1.png"));
}

TEST(MainJob, AFailedStepEndsItWithOneLineAndAFailingStatus) {
    TemporaryDirectory scratch("lumsim-demo");
    // A file where the device root should be: install cannot lay it out.
    std::ofstream(scratch / "device") << "not a folder";
    const fs::path out = scratch.path();
    DemoRun run = runDemo(out / "device" / "out");
    EXPECT_NE(run.status, 0);
    const std::string last = run.output.substr(run.output.rfind("demo: "));
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << run.output;
}

} // namespace
