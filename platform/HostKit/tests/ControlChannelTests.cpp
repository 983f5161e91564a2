// The channel's parsing, registry and argument checks, on a window-less loop where the command
// needs none and on a small window where it does.
#include <Foundation/DeviceClock.h>
#include <HostKit/CommandError.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/ScreenRotation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <substrate/substrate.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Adds nothing to UIView but a class of its own, so that the appearance test can hook
// traitCollectionDidChange: here and record what this class's instances receive, leaving plain
// views such as their parent out of the record.
class TraitWatcherView : public UIView {
    OBJC_CLASS(TraitWatcherView, UIView)
};

// Members are built in the order they are declared: the loop takes the window and the channel
// takes the loop, so the order has to stay. The window is not made visible here; a test that needs
// it shown does so itself.
class ControlChannelTest : public ::testing::Test {
protected:
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 200, 300));
    HostRunLoop loop{window};
    ControlChannel channel{loop};
};

// `line` is the raw text given to handleLine(), so it may be no JSON at all; `error` is the exact
// message expected back.
struct BadLine {
    const char* name;
    std::string line;
    const char* error;
};

// Each bad line is followed by a good dump on the same channel, so anything a failed parse left
// behind would show in the next answer.
TEST_F(ControlChannelTest, MalformedLinesAreAnsweredWithAnErrorAndTheChannelGoesOn) {
    // The cases follow the checks in order: the line must parse, be an object, hold a "cmd"
    // string, and name a known command. ["dump"] parses but is no object, so it stops at the
    // second check; {"cmd":7} passes that one and stops at the third.
    const std::vector<BadLine> cases = {
        {"not JSON", "{\"cmd\": \"dump\"", "malformed command: not JSON"},
        {"empty line", "", "malformed command: not JSON"},
        {"trailing garbage", "{\"cmd\":\"dump\"} x", "malformed command: not JSON"},
        {"array", "[\"dump\"]", "malformed command: not a JSON object"},
        {"bare string", "\"dump\"", "malformed command: not a JSON object"},
        {"no cmd", "{\"command\":\"dump\"}", "malformed command: no \"cmd\" string"},
        {"cmd not a string", "{\"cmd\":7}", "malformed command: no \"cmd\" string"},
        {"unknown command", "{\"cmd\":\"fly\"}", "unknown command \"fly\""},
        {"case matters", "{\"cmd\":\"DUMP\"}", "unknown command \"DUMP\""},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = channel.handleLine(c.line);
        // The whole answer is compared, so a key beyond "ok" and "error" would fail too.
        EXPECT_EQ(answer, (json{{"ok", false}, {"error", c.error}}));
        // The next well-formed command is served as if nothing had happened.
        const json dump = channel.handleLine(R"({"cmd":"dump"})");
        EXPECT_EQ(dump["ok"], true);
        EXPECT_EQ(dump["tree"]["class"], "UIWindow");
    }
    EXPECT_FALSE(channel.quitRequested());
}

// The command is already JSON and goes to handle(), past the text parsing that BadLine covers.
struct BadArguments {
    const char* name;
    json command;
    const char* error;
};

TEST_F(ControlChannelTest, CommonCommandsCheckTheirArguments) {
    // In these braces a list made up of pairs that start with a string becomes an object, while
    // {1, 2} and {"a", 2} stay arrays, as a point needs. The values sit just outside what is
    // taken: -1 and 3600 lie on either side of 0 to 600, three numbers are one too many for a
    // point, and a bad coordinate is named with its index.
    const std::vector<BadArguments> cases = {
        {"tap without y", {{"cmd", "tap"}, {"x", 1}}, "missing \"y\""},
        {"tap with a string", {{"cmd", "tap"}, {"x", "1"}, {"y", 2}}, "\"x\" must be a number"},
        {"swipe from a number",
         {{"cmd", "swipe"}, {"from", 3}, {"to", {1, 2}}, {"seconds", 0.1}},
         "\"from\" must be [x, y]"},
        {"swipe to three numbers",
         {{"cmd", "swipe"}, {"from", {1, 2}}, {"to", {1, 2, 3}}, {"seconds", 0.1}},
         "\"to\" must be [x, y]"},
        {"swipe to a string pair",
         {{"cmd", "swipe"}, {"from", {1, 2}}, {"to", {"a", 2}}, {"seconds", 0.1}},
         "\"to\"[0] must be a number"},
        {"advance backwards",
         {{"cmd", "advance"}, {"seconds", -1}},
         "\"seconds\" must be between 0 and 600"},
        {"advance for hours",
         {{"cmd", "advance"}, {"seconds", 3600}},
         "\"seconds\" must be between 0 and 600"},
        {"advance without seconds", {{"cmd", "advance"}}, "missing \"seconds\""},
        {"press without y", {{"cmd", "press"}, {"x", 1}}, "missing \"y\""},
        {"press for hours",
         {{"cmd", "press"}, {"x", 1}, {"y", 2}, {"seconds", 3600}},
         "\"seconds\" must be between 0 and 600"},
        {"press on a text nobody shows",
         {{"cmd", "press"}, {"text", "Nowhere"}},
         "no visible view shows \"Nowhere\""},
        {"appearance purple",
         {{"cmd", "appearance"}, {"style", "purple"}},
         "\"style\" must be \"light\" or \"dark\""},
        {"rotate upside down",
         {{"cmd", "rotate"}, {"orientation", "upside-down"}},
         "\"orientation\" must be \"portrait\", \"landscape-left\" or \"landscape-right\""},
        {"rotate without orientation", {{"cmd", "rotate"}}, "missing \"orientation\""},
        {"appearance as a number",
         {{"cmd", "appearance"}, {"style", 2}},
         "\"style\" must be a string"},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(channel.handle(c.command), (json{{"ok", false}, {"error", c.error}}));
    }
}

// The name "echo" is registered twice: the second handler replaces the first, with no error for
// the duplicate.
TEST_F(ControlChannelTest, HostCommandsAreAddedReplacedAndReportTheirFailures) {
    std::vector<json> seen;
    // The handler gets the whole command, "cmd" included, and keeps a copy in `seen`. It holds
    // `seen` by reference, so it must not run once this test body has ended.
    channel.registerCommand("echo", [&](const json& command) {
        seen.push_back(command);
        return json{{"value", command.value("value", 0) * 2}};
    });
    EXPECT_TRUE(channel.hasCommand("echo"));
    // The handler returns just {"value": 42}, from 21 * 2; the channel adds "ok".
    EXPECT_EQ(channel.handleLine(R"({"cmd":"echo","value":21})"),
              (json{{"ok", true}, {"value", 42}}));
    // Stops the test here if nothing was recorded, since seen[0] would then be out of range.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["cmd"], "echo");

    // A handler cannot claim success for a failure by writing "ok" itself.
    channel.registerCommand("echo", [](const json&) { return json{{"ok", false}, {"n", 1}}; });
    EXPECT_EQ(channel.handleLine(R"({"cmd":"echo"})"), (json{{"ok", true}, {"n", 1}}));

    // Throwing is how a handler reports failure: the text of the CommandError becomes "error" word
    // for word.
    channel.registerCommand("fail", [](const json&) -> json { throw CommandError("no luck"); });
    EXPECT_EQ(channel.handleLine(R"({"cmd":"fail"})"), (json{{"ok", false}, {"error", "no luck"}}));

    // A handler that misreads its arguments answers an error instead of ending the host.
    channel.registerCommand("strict", [](const json& command) {
        // get<int>() on the string "seven" throws the JSON library's own exception, not a
        // CommandError, so the channel has to catch that kind as well.
        return json{{"n", command.at("n").get<int>()}};
    });
    const json answer = channel.handleLine(R"({"cmd":"strict","n":"seven"})");
    EXPECT_EQ(answer["ok"], false);
    // Just these words are looked for, which leaves the rest of the message free to change.
    EXPECT_NE(answer["error"].get<std::string>().find("bad argument"), std::string::npos);
}

// Takes the channel through three states: no writer, a writer set, and the writer taken away
// again.
TEST_F(ControlChannelTest, ScreenshotNeedsAWriterAndThenUsesIt) {
    // The path is well formed, so the missing writer is the one thing left to refuse.
    EXPECT_EQ(channel.handleLine(R"({"cmd":"screenshot","path":"/tmp/a.png"})"),
              (json{{"ok", false}, {"error", "screenshots need the renderer"}}));

    UIWindow* shotWindow = nullptr;
    std::string shotPath;
    json shotCommand;
    // The writer stores its arguments in locals held by reference; it must be removed or left
    // uncalled once they go out of scope.
    channel.setScreenshotWriter([&](UIWindow* w, const std::string& path, const json& command) {
        shotWindow = w;
        shotPath = path;
        shotCommand = command;
        return json{{"width", 600}};
    });
    EXPECT_EQ(channel.handleLine(
                  R"({"cmd":"screenshot","path":"/var/mobile/shot.png","format":"changes"})"),
              (json{{"ok", true}, {"width", 600}}));
    EXPECT_EQ(shotWindow, window.get());
    EXPECT_EQ(shotPath, "/var/mobile/shot.png");
    EXPECT_EQ(shotCommand["format"], "changes") << "the writer reads its own options";
    EXPECT_EQ(channel.handleLine(R"({"cmd":"screenshot"})")["error"], "missing \"path\"");
    // A path cut at a NUL would name another file: refused before the writer sees it.
    shotPath.clear();
    EXPECT_EQ(channel.handleLine(R"({"cmd":"screenshot","path":"/tmp/x\u0000y.png"})"),
              (json{{"ok", false}, {"error", "\"path\" holds a NUL byte"}}));
    // Still empty since it was cleared, which shows that the writer was not called.
    EXPECT_EQ(shotPath, "");

    // An empty function brings back the first state, with the same error as before a writer was
    // set.
    channel.setScreenshotWriter({});
    EXPECT_EQ(channel.handleLine(R"({"cmd":"screenshot","path":"/a.png"})")["error"],
              "screenshots need the renderer");
}

TEST_F(ControlChannelTest, AppearanceReachesEveryViewThroughTheRuntime) {
    // These are static because a member function of a local struct cannot use the automatic
    // variables of the function around it.
    static std::vector<UIUserInterfaceStyle> seen;
    static IMP previous = nullptr;
    struct Hook {
        static void traitsChanged(id self, SEL cmd, UITraitCollection* before) {
            // Reads the view's current traits, not `before`, so what is recorded is the style
            // changed to.
            seen.push_back(static_cast<UIView*>(self)->traitCollection()->userInterfaceStyle());
            // Passes the call on to the replaced implementation, so the class's own handling still
            // runs.
            objc::callIMP<void>(previous, self, cmd, before);
        }
    };
    // A static initialiser runs once per process. If the test were repeated and hooked again,
    // `previous` would receive the hook itself and traitsChanged() would call itself without end.
    static const bool hooked = [] {
        MSHookMessageEx(TraitWatcherView::objcClass(), SELECTOR("traitCollectionDidChange:"),
                        reinterpret_cast<IMP>(&Hook::traitsChanged), &previous);
        return previous != nullptr;
    }();
    ASSERT_TRUE(hooked);
    seen.clear();
    Ref<UIView> middle = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
    Ref<TraitWatcherView> leaf = TraitWatcherView::alloc();
    leaf->initWithFrame(CGRectMake(0, 0, 5, 5));
    middle->addSubview(leaf);
    window->addSubview(middle);
    // Drops whatever was reported while the views were being put together, so that what follows
    // comes from the commands alone.
    seen.clear();

    EXPECT_EQ(channel.handleLine(R"({"cmd":"appearance","style":"dark"})"), (json{{"ok", true}}));
    EXPECT_EQ(window->overrideUserInterfaceStyle(), UIUserInterfaceStyleDark);
    // Exactly one report: the leaf is two levels below the window, and its plain UIView parent is
    // not hooked.
    EXPECT_EQ(seen, std::vector<UIUserInterfaceStyle>{UIUserInterfaceStyleDark});
    channel.handleLine(R"({"cmd":"appearance","style":"light"})");
    // `seen` was not cleared in between, so the list holds both changes in order, one for each
    // command.
    EXPECT_EQ(seen, (std::vector<UIUserInterfaceStyle>{UIUserInterfaceStyleDark,
                                                       UIUserInterfaceStyleLight}));
    EXPECT_EQ(leaf->traitCollection()->userInterfaceStyle(), UIUserInterfaceStyleLight);
}

// The screen and a window of the screen's size turn; what the window holds lays out anew at once
// and turns into place on the clock.
TEST(ControlChannelRotation, TheScreenAndTheWindowTurnAndTheContentTurnsIntoPlace) {
    // Time stands still unless advanced, so a value read right after a command is the one its
    // animation starts from. Declared first, the scope outlasts the window and the loop.
    DeviceClock::ManualScope manual;
    UIScreen* screen = UIScreen::mainScreen();
    const CGSize portrait = screen->bounds().size;
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(screen->bounds());
    Ref<UIView> content = UIView::alloc()->initWithFrame(window->bounds());
    // Makes the content follow the window's size, which is what the check that it is laid out anew
    // relies on.
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                 UIViewAutoresizingFlexibleHeight);
    window->addSubview(content);
    HostRunLoop loop{window};
    ControlChannel channel{loop};
    struct Step {
        const char* orientation;
        CGSize size;
        // The quarter turns the content starts at, counted against the clock.
        double startAngle;
    };
    const CGSize landscape{portrait.height, portrait.width};
    // The steps are one sequence, each turning from where the one before ended, so they cannot be
    // reordered. Left to right is a half turn, the repeated landscape-right is none, and back to
    // portrait is a quarter. Ending in portrait also hands the shared main screen back at its
    // first size.
    const Step steps[] = {
        {"landscape-left", landscape, M_PI / 2},
        {"landscape-right", landscape, -M_PI},
        {"landscape-right", landscape, 0},
        {"portrait", portrait, M_PI / 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.orientation);
        EXPECT_EQ(channel.handle({{"cmd", "rotate"}, {"orientation", step.orientation}}),
                  (json{{"ok", true}, {"orientation", step.orientation}}));
        EXPECT_EQ(screen->bounds().size, step.size);
        EXPECT_EQ(window->frame().size, step.size);
        EXPECT_EQ(content->frame().size, step.size) << "laid out anew at once";
        const std::optional<CAAnimationValue> start =
            content->layer()->presentationValueForKey("transform", CACurrentMediaTime());
        if (step.startAngle == 0) {
            EXPECT_FALSE(start) << "nothing turns when nothing changed";
        } else {
            // The optional is dereferenced next, so an empty one has to end the test here.
            ASSERT_TRUE(start);
            const CGAffineTransform t = std::get<CGAffineTransform>(*start);
            // atan2(b, a) gives radians between -π and π. At a half turn a is -1 and the sign of
            // b, a rounding error away from 0, picks the end: sin(-π) is about -1.2e-16, which
            // gives -π, while a tiny positive b would give π and fail.
            EXPECT_NEAR(std::atan2(t.b, t.a), step.startAngle, 1e-9);
        }
        // Runs the whole turn, so the next step starts from content at rest with no transform left
        // on it.
        loop.advance(ScreenRotation::kSeconds);
        EXPECT_FALSE(content->layer()->hasAnimations());
        EXPECT_EQ(content->transform(), CGAffineTransformIdentity);
    }
    // A host that stays upright answers so and turns nothing.
    channel.setRotates(false);
    // The answer names the orientation the screen is in, not the one asked for, and "ok" stays
    // true.
    EXPECT_EQ(channel.handle({{"cmd", "rotate"}, {"orientation", "landscape-left"}}),
              (json{{"ok", true}, {"orientation", "portrait"}}));
    EXPECT_EQ(screen->bounds().size, portrait);
}

// The loop takes a null window: dump is refused with an error, while advance and quit need no
// window and still work.
TEST(ControlChannelWithoutWindow, WindowCommandsFailButOthersWork) {
    HostRunLoop loop(nullptr);
    ControlChannel channel(loop);
    EXPECT_EQ(channel.handleLine(R"({"cmd":"dump"})"),
              (json{{"ok", false}, {"error", "the host has no window"}}));
    EXPECT_EQ(channel.handleLine(R"({"cmd":"advance","seconds":0})")["ok"], true);
    EXPECT_EQ(channel.handleLine(R"({"cmd":"quit"})"), (json{{"ok", true}}));
    EXPECT_TRUE(channel.quitRequested());
}

TEST(ControlChannelEncoding, InvalidUtf8IsReplacedNotThrown) {
    const json answer = {{"ok", true}, {"text", std::string("bad \xff byte")}};
    // The byte 0xFF cannot occur in UTF-8, and the JSON library's dump() throws on it by default.
    // encode() puts U+FFFD in its place, the bytes EF BF BD checked below.
    const std::string line = ControlChannel::encode(answer);
    // Answers are separated by line ends, so a newline inside one would split it in two for the
    // reader.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(json::parse(line)["text"], "bad \xEF\xBF\xBD byte");
}

} // namespace

// Stands at file scope, which is why the unnamed namespace is closed before it and opened again
// after.
OBJC_IMPLEMENT(TraitWatcherView)

namespace {

// A label under another view is tapped by its text only where nothing covers it, as a finger
// could reach it: a presented sheet's dimming view covers the screen behind the sheet.
TEST_F(ControlChannelTest, TapByTextFindsOnlyLabelsAFingerCouldReach) {
    window->makeKeyAndVisible();
    Ref<UIView> row = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 100));
    window->addSubview(row);
    Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(10, 10, 100, 20));
    label->setText(std::string("Config"));
    row->addSubview(label);
    // Sends the same line each time, so a different answer can come only from the change made to
    // the views.
    const auto tapText = [&] { return channel.handleLine(R"({"cmd":"tap","text":"Config"})"); };
    EXPECT_EQ(tapText()["ok"], true) << "the row around the label takes the touch";

    Ref<UIView> cover = UIView::alloc()->initWithFrame(window->bounds());
    // Added last, the cover is the window's frontmost subview, and it fills the window.
    window->addSubview(cover);
    EXPECT_EQ(tapText(), (json{{"ok", false}, {"error", "no visible view shows \"Config\""}}))
        << "covered by a view that takes touches";

    // Hit testing passes over a view with interaction off, so the touch reaches the row behind the
    // cover again.
    cover->setUserInteractionEnabled(false);
    EXPECT_EQ(tapText()["ok"], true) << "a cover that takes no touches lets the finger through";
}

} // namespace
