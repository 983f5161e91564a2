// The screenshot writer: a PNG of the window, or only what changed since the frame a client
// holds, byte for byte what the renderer drew; nothing written where the path is not a file.
#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::TemporaryDeviceRoot;

Ref<UIColor> rgb(double r, double g, double b) {
    return UIColor::colorWithRed_green_blue_alpha(r, g, b, 1);
}

// A 40 x 20 window, blue, with four red squares of 5 points in its corners.
class RendererScreenshotsTest : public ::testing::Test {
protected:
    // The order of these members matters: each is built from ones above it (path from root, loop
    // from window, channel from loop), and they are destroyed in reverse, so the directory goes
    // last.
    TemporaryDeviceRoot root;
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 40, 20));
    std::vector<Ref<UIView>> squares;
    HostRunLoop loop{window};
    ControlChannel channel{loop};
    const std::string path = root.path() + "/frame";
    const int scale = int(UIScreen::mainScreen()->scale());

    void SetUp() override {
        window->setBackgroundColor(rgb(0, 0, 1));
        // The order gives the indices the test cases use: 0 top left, 1 top right, 2 bottom left,
        // 3 bottom right.
        for (CGPoint origin : {CGPoint{0, 0}, CGPoint{35, 0}, CGPoint{0, 15}, CGPoint{35, 15}}) {
            Ref<UIView> square =
                UIView::alloc()->initWithFrame(CGRectMake(origin.x, origin.y, 5, 5));
            square->setBackgroundColor(rgb(1, 0, 0));
            window->addSubview(square);
            squares.push_back(square);
        }
        window->makeKeyAndVisible();
        channel.setScreenshotWriter(RendererScreenshots::writer());
    }
    // `since` is the tag of the frame the client says it holds, and `tag` names the one it asks
    // for now. The tests start with since 0, before any frame has been tagged.
    json changes(int64_t since, int64_t tag) {
        return channel.handle({{"cmd", "screenshot"},
                               {"path", path},
                               {"format", "changes"},
                               {"since", since},
                               {"tag", tag}});
    }
    // The rows of `rect` (pixels) of what the renderer draws now.
    std::string drawnRows(int x, int y, int width, int height) {
        // Draws the whole window again, independently of the writer, and cuts the rectangle out at
        // 4 bytes a pixel. At scale 2 the top right square (x 70, width 10) skips 280 bytes in
        // each row and takes 40. The rows are joined without padding, which is also the layout
        // expected of the file.
        std::optional<imageio::PixelBuffer> drawn =
            render::Renderer::renderView(window.get(), UIScreen::mainScreen()->scale());
        std::string rows;
        for (int row = y; row < y + height; ++row)
            rows.append(reinterpret_cast<const char*>(drawn->row(row)) + size_t(x) * 4,
                        size_t(width) * 4);
        return rows;
    }
};

TEST_F(RendererScreenshotsTest, TheFirstFrameIsWholeThenOnlyWhatChangedSinceTheClientsFrame) {
    const int width = 40 * scale, height = 20 * scale;
    const json first = changes(0, 1);
    ASSERT_EQ(first["ok"], true) << first;
    EXPECT_EQ(first["changed"], json({0, 0, width, height}));
    EXPECT_EQ(first["pixelWidth"], width);
    EXPECT_EQ(first["pixelHeight"], height);
    EXPECT_EQ(testsupport::readHostFile(path), drawnRows(0, 0, width, height));

    // The first frame left a file here; without removing it the check below could not tell that
    // nothing was written.
    std::filesystem::remove(path);
    EXPECT_EQ(changes(1, 2)["changed"], nullptr) << "nothing changed";
    EXPECT_FALSE(std::filesystem::exists(path)) << "and nothing written";

    struct Case {
        const char* name;
        std::vector<size_t> recoloured; // squares given another colour
        json changed;                   // in points
    };
    // The answer holds a single rectangle, the smallest around everything that changed. Squares 0
    // and 3 touch opposite corners, so theirs is the whole window; 2 and 3 span the full width but
    // only the rows from 15 to 20.
    const std::vector<Case> cases = {
        {"one square", {1}, {35, 0, 5, 5}},
        {"two on a diagonal", {0, 3}, {0, 0, 40, 20}},
        {"the two lower ones", {2, 3}, {0, 15, 40, 5}},
        {"the two left ones", {0, 2}, {0, 0, 5, 20}},
    };
    // The frame without a change still carries tag 1; each case starts from the one before.
    int64_t held = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `held` runs from 1 to 4, so the green goes from 0.125 to 0.5 and each case gives its
        // squares a colour they did not have. The same colour again would be no change.
        for (size_t i : c.recoloured)
            squares[i]->setBackgroundColor(rgb(0, double(held) / 8, 0));
        const json answer = changes(held, held + 1);
        json expected = json::array();
        for (const json& v : c.changed)
            expected.push_back(v.get<int>() * scale);
        // Fatal on a mismatch, because the file is compared with this rectangle next.
        ASSERT_EQ(answer["changed"], expected);
        EXPECT_EQ(testsupport::readHostFile(path),
                  drawnRows(expected[0], expected[1], expected[2], expected[3]));
        ++held;
    }

    // A client holding another frame (another host was in front) gets the whole screen.
    EXPECT_EQ(changes(1, held + 1)["changed"], json({0, 0, width, height}));
    // The request above tagged its frame held + 1, and the next one names just that tag. So the
    // client does hold the latest frame, and only the new size makes the answer the whole screen.
    window->setFrame(CGRectMake(0, 0, 30, 20));
    EXPECT_EQ(changes(held + 1, held + 2)["changed"], json({0, 0, 30 * scale, height}))
        << "another size";
}

TEST_F(RendererScreenshotsTest, AChangeOfMoreRowsThanOneWriteTakesIsWrittenWhole) {
    // Taller than the slices one system call writes (IOV_MAX rows of a part of the width).
    const double tall = 1100;
    // At scale 1 this is already 1100 rows, more than Linux's IOV_MAX of 1024. The stripe added
    // below covers 5 of the 40 points of width, so its rows do not lie next to each other in
    // memory and each needs a slice of its own.
    window->setFrame(CGRectMake(0, 0, 40, tall));
    // Takes the frame without the stripe as tag 1, so that the stripe is the only difference in
    // the second request.
    ASSERT_EQ(changes(0, 1)["ok"], true);
    Ref<UIView> stripe = UIView::alloc()->initWithFrame(CGRectMake(10, 0, 5, tall));
    stripe->setBackgroundColor(rgb(0, 1, 0));
    window->addSubview(stripe);
    const json answer = changes(1, 2);
    const json expected = {10 * scale, 0, 5 * scale, int(tall) * scale};
    ASSERT_EQ(answer["changed"], expected) << answer;
    EXPECT_EQ(testsupport::readHostFile(path),
              drawnRows(10 * scale, 0, 5 * scale, int(tall) * scale));
}

TEST_F(RendererScreenshotsTest, BadArgumentsAndPathsThatAreNotPlainFilesAreRefused) {
    const std::string fifo = root.path() + "/fifo";
    // A blocking open of a FIFO for writing waits until somebody reads it. Nobody does here, so a
    // writer that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(root.path() + "/folder");
    struct Case {
        const char* name;
        json fields;
        const char* says;
    };
    const json changes{{"format", "changes"}, {"since", 0}, {"tag", 1}};
    const json png{{"format", "png"}};
    std::vector<Case> cases;
    for (const json& format : {changes, png}) {
        // Copies the format's fields before setting the path, so the cases do not share an object.
        // Both formats go through the same four bad paths.
        const auto with = [&](std::string where) {
            json fields = format;
            fields["path"] = where;
            return fields;
        };
        cases.push_back({"relative", with("frame"), "absolute path"});
        cases.push_back({"a FIFO nobody reads", with(fifo), "not a regular file"});
        cases.push_back({"a folder", with(root.path() + "/folder"), "cannot write"});
        cases.push_back(
            {"in a missing folder", with(root.path() + "/missing/frame"), "No such file"});
    }
    cases.push_back({"an unknown format",
                     {{"path", path}, {"format", "gif"}},
                     "\"format\" must be \"png\" or \"changes\""});
    cases.push_back({"changes without since",
                     {{"path", path}, {"format", "changes"}, {"tag", 1}},
                     "missing \"since\""});
    cases.push_back({"a tag that is no integer",
                     {{"path", path}, {"format", "changes"}, {"since", 0}, {"tag", 1.5}},
                     "\"tag\""});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.fields.dump()));
        c.fields["cmd"] = "screenshot";
        const json answer = channel.handle(c.fields);
        EXPECT_EQ(answer["ok"], false);
        // value() gives "" when the answer has no "error"; the text is then not found and the
        // check fails with the answer printed, rather than throwing.
        EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << answer;
    }
}

} // namespace
