// lumiora-sim screenshot and contact-sheet against the real SpringBoard and its renderer.
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <render/PngFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using testsupport::SimProcess;
using testsupport::SimResult;
using testsupport::TemporaryDirectory;

namespace {

// The device and the pictures live in separate folders, so nothing a test writes lands in the
// device's tree. A failed install is a fatal failure in SetUp, and the test body is then not run.
class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        // 320 x 568 points at scale 2 give the 640 x 1136 pixels that the tests expect, and two
        // pages make 0 and 1 the valid page numbers.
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
    // The two pages differ: each shows its own icons (the first one's square covers this pixel).
    EXPECT_NE(render::PngFile::read(pages[0])->pixel(110, 110),
              render::PngFile::read(pages[1])->pixel(110, 110));

    const std::string sheet = (out / "sheet.png").string();
    SimResult made = SimProcess::run({"contact-sheet", sheet, pages[0], pages[1]});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::optional<imageio::PixelBuffer> pixels = render::PngFile::read(sheet);
    ASSERT_TRUE(pixels);
    // Wider than both pages together (1280) yet exactly one page high: the pages stand side by
    // side with extra width, and nothing is added above or below.
    EXPECT_GT(pixels->width(), 2 * 640);
    EXPECT_EQ(pixels->height(), 1136);
}

TEST_F(Screenshot, FailuresSayWhyInOneLine) {
    // `says` is a part of the error output that must appear: the offending path with its reason,
    // or the word that tells the user which argument was wrong.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    };
    // A usable output path, so in the cases that name it the failure can only come from the other
    // arguments.
    const std::string png = (out / "x.png").string();
    const std::string fifo = (out / "fifo.png").string();
    // Opening a FIFO the plain way blocks until something opens its other end, and nothing here
    // does. The tool has to recognise it and refuse instead of hanging.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string jpeg = (out / "photo.png").string();
    // The first bytes are those of a JPEG although the name ends in .png, so the refusal must come
    // from the content and not from the extension.
    std::ofstream(jpeg, std::ios::binary) << "\xFF\xD8\xFF\xE0" << std::string(200, '\0');
    const std::string missing = (out / "none.png").string();
    const Case cases[] = {
        {"no such page",
         {"screenshot", "--root", root.path().string(), "springboard", "--page", "7", png},
         "page"},
        {"unknown host",
         {"screenshot", "--root", root.path().string(), "lockscreen", png},
         "lockscreen"},
        {"no output", {"screenshot", "--root", root.path().string(), "springboard"}, "OUT.png"},
        {"screenshot to a FIFO",
         {"screenshot", "--root", root.path().string(), "springboard", fifo},
         fifo + ": not a regular file"},
        {"screenshot into a missing folder",
         {"screenshot", "--root", root.path().string(), "springboard", missing + "/x.png"},
         missing + "/x.png: No such file or directory"},
        {"sheet input missing",
         {"contact-sheet", png, missing},
         missing + ": No such file or directory"},
        {"sheet input a JPEG", {"contact-sheet", png, jpeg}, jpeg + ": not a PNG screenshot"},
        {"sheet input a FIFO", {"contact-sheet", png, fifo}, fifo + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of 60 seconds turns a command that hangs, on the FIFO for instance, into a
        // failed case instead of a stuck test run.
        SimResult result = SimProcess::run(c.arguments, "", std::chrono::seconds(60));
        EXPECT_NE(result.exitCode, 0);
        // Its own line; a host it started may log before it (the loader names each library).
        size_t ownLines = 0;
        // Counts the lines that start with the tool's own prefix; each comparison adds 0 or 1.
        // Exactly one is required, so both a silent failure and an error reported twice are
        // caught.
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);)
            ownLines += line.starts_with("lumiora-sim: ");
        EXPECT_EQ(ownLines, 1u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

} // namespace
