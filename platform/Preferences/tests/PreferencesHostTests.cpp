// The Settings app in-process: its root list built from PreferenceLoader entries, and panes
// opened from their bundles, the sample pane (SAMPLE_PANE_LIBRARY) standing in for a real one.
#include <testing/Deadline.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/NSIndexPath.h>
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/TouchDelivery.h>
#include <Preferences/PreferenceBundle.h>
#include <Preferences/PreferenceLoaderEntry.h>
#include <Preferences/PreferencesHost.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UITableViewCell.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using testsupport::TemporaryDeviceRoot;

namespace {

namespace fs = std::filesystem;

// The body goes in as it is, without escaping, so a caller's text must already be valid XML: a
// bare "&" or "<" in a label would make the whole list unreadable.
std::string plistText(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>\n";
}

// An entry dictionary from key/value pairs (values are strings, except isController).
std::string entryText(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = "<dict><key>entry</key><dict>";
    for (const auto& [key, value] : fields) {
        body += "<key>" + key + "</key>";
        // The value of isController becomes the element's own name, since a property list writes a
        // boolean as a tag: {"isController", "true"} gives <key>isController</key><true/>. It must
        // therefore be "true" or "false".
        body += key == "isController" ? "<" + value + "/>" : "<string>" + value + "</string>";
    }
    return plistText(body + "</dict></dict>");
}

// Makes the parent folders first, because opening a stream does not create them. A file already at
// the path is replaced.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Searches the view and everything below it, depth first, and stops at the first match. The
// label's whole text has to be equal; a part of it does not count. The class is checked before the
// cast, as most views in a tree are not labels.
bool containsText(UIView* view, const std::string& text) {
    if (view->isKindOfClass(UILabel::objcClass()) && static_cast<UILabel*>(view)->text() == text)
        return true;
    for (const Ref<UIView>& subview : view->subviews())
        if (containsText(subview.get(), text)) return true;
    return false;
}

// A Settings host launched on the entries in `entries`, its commands on a control channel, as the
// simulator drives it.
struct CommandedHost {
    // The order matters: the run loop is built on the window after launch(), and the channel on
    // the loop. That is why both are optionals, filled in here instead of in the initializer list.
    explicit CommandedHost(const std::string& entries) : host(entries) {
        host.launch();
        loop.emplace(host.window());
        channel.emplace(*loop);
        host.registerCommands(*channel);
    }

    // Declared first and so destroyed last: the channel goes before the loop it was built on, and
    // the loop before the host whose window it was given.
    PreferencesHost host;
    std::optional<HostRunLoop> loop;
    std::optional<ControlChannel> channel;
};

class PreferencesHostTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each test starts with a device root
    // of its own and sees no entries or bundles from another.
    TemporaryDeviceRoot root;
    // A device path. The helpers below turn it into a host path with root.host() before they
    // write, while PreferencesHost is given the device path itself.
    const std::string entries = PreferenceLoaderEntry::kDirectory;

    // A bundle at the device path `bundlePath` with the sample executable (unless
    // `withExecutable` is false) and an Info.plist naming `principalClass`.
    void makeBundle(const std::string& bundlePath, const std::string& principalClass,
                    bool withExecutable = true) {
        write(root.host(bundlePath + "/Info.plist"),
              plistText("<dict><key>CFBundleExecutable</key><string>Pane</string>"
                        "<key>NSPrincipalClass</key><string>" +
                        principalClass + "</string></dict>"));
        // copy_file throws when the target exists, so a bundle path can be made with its
        // executable only once per test.
        if (withExecutable) fs::copy_file(SAMPLE_PANE_LIBRARY, root.host(bundlePath + "/Pane"));
    }
    void addEntry(const std::string& file, const std::string& label, const std::string& bundle,
                  const std::string& bundlePath) {
        // Writes an entry with all the required fields valid, so a test that uses it can fail only
        // for the bundle behind it, not for the entry.
        write(root.host(entries + "/" + file), entryText({{"cell", "PSLinkCell"},
                                                          {"bundle", bundle},
                                                          {"label", label},
                                                          {"isController", "true"},
                                                          {"bundlePath", bundlePath}}));
    }
    // With the clock in manual mode, animations move when a test advances a run loop and not with
    // real time, so a check in the middle of a slide gives the same result on a slow machine.
    // TearDown gives the clock back, since the setting outlives the fixture.
    void SetUp() override { CAMediaTimeSetManual(true); }
    void TearDown() override { CAMediaTimeSetManual(false); }

    // Taps the middle of the root list's row `index`, as a finger would, and lets the screen
    // that opens slide in.
    void tapRow(PreferencesHost& host, size_t index) {
        // `index` is the row's number in the whole list, not its place on the screen;
        // indexPathForRow() translates it, so this also works on a filtered list. An ASSERT that
        // fails here leaves only this helper, and the calling test goes on.
        PreferencesListController* list = host.rootController();
        UITableViewCell* cell =
            list->tableView()->cellForRowAtIndexPath(list->indexPathForRow(index));
        ASSERT_TRUE(cell);
        EXPECT_STREQ(cell->className(), "PreferencesTableCell");
        // The tap takes a point in the window, so the cell's bounds are converted up to it before
        // the middle is taken.
        const CGRect frame = cell->convertRect_toView(cell->bounds(), host.window());
        Ref<UIView> hit =
            TouchDelivery::tap(host.window(), {CGRectGetMidX(frame), CGRectGetMidY(frame)});
        ASSERT_TRUE(hit);
        // The view hit may be the cell or something inside it, such as its content view; either
        // one counts as a tap on the row.
        EXPECT_TRUE(hit->isDescendantOfView(cell)) << hit->className();
        settle(host);
    }
    // Runs a tenth of a second past the transition, so the slide has ended and the covered screen
    // has left the window by the time this returns.
    static void settle(PreferencesHost& host) {
        HostRunLoop loop(host.window());
        loop.advance(UINavigationController::kTransitionDuration + 0.1);
    }
};

TEST_F(PreferencesHostTest, ValidEntriesShowSortedByLabelAndBrokenOnesAreLeftOut) {
    const std::string bundle = "/var/jb/Library/PreferenceBundles/Sorted.bundle";
    makeBundle(bundle, "SamplePaneController");
    addEntry("b.plist", "zebra", "Sorted", bundle);
    addEntry("a.plist", "Apple", "Sorted", bundle);
    // Two broken entries and one file to pass over: this one stops in the middle of its XML, the
    // next is well formed but lacks its "bundle" key, and README does not have a property list's
    // extension.
    write(root.host(entries + "/damaged.plist"), "<plist><dict><key>entry");
    write(root.host(entries + "/nobundle.plist"),
          entryText({{"cell", "PSLinkCell"}, {"label", "No Bundle"}, {"bundlePath", bundle}}));
    write(root.host(entries + "/README"), "not an entry");

    ::testing::internal::CaptureStderr();
    // The constructor alone reads the entries, logs the broken ones and fills the root list, so
    // launch() is not called here and the capture surrounds just this line.
    PreferencesHost host(entries);
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(host.entries().size(), 2u);
    EXPECT_EQ(host.entries()[0].label, "Apple");
    EXPECT_EQ(host.entries()[1].label, "zebra");
    EXPECT_NE(log.find("damaged.plist: not a readable property list"), std::string::npos) << log;
    EXPECT_NE(log.find("nobundle.plist: no \"bundle\""), std::string::npos) << log;
    // One line for each of the two broken entries, and so none for README, which is passed over
    // without a word.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

    const auto& groups = host.rootController()->groups();
    // The stock rows are the first group and the entries the second, so an entry's number in the
    // list starts after the stock rows.
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::string> stock;
    for (const auto& row : groups[0])
        stock.push_back(row.title);
    EXPECT_EQ(stock, (std::vector<std::string>{"General", "Display & Brightness", "Wallpaper"}));
    ASSERT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[1][0].title, "Apple");
    EXPECT_EQ(groups[1][1].title, "zebra");
    EXPECT_EQ(host.rootController()->title(), "Settings");
}

TEST_F(PreferencesHostTest, EntryFieldsAreCheckedAndDefaulted) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Fields fields;
        const char* reason; // nullptr: valid
    };
    // A valid entry but for its icon.
    const auto entryWithIcon = [](const std::string& icon) -> Fields {
        // With the other fields valid, a refusal can only come from the icon.
        return {{"bundle", "P"}, {"label", "L"}, {"icon", icon}};
    };
    const char* const kIconOutside = "\"icon\" is not a path inside the bundle";
    // Each refused case breaks one field, so the reason expected is the only one that applies. An
    // empty "bundle" is reported just like a missing one. For icons, "Assets/../../x.png" goes
    // into Assets, back up to the bundle and then out of it, so it is refused although it does not
    // begin with "..".
    const std::vector<Case> cases = {
        {"complete",
         {{"cell", "PSLinkCell"},
          {"bundle", "P"},
          {"label", "L"},
          {"icon", "icon.png"},
          {"isController", "true"},
          {"bundlePath", "/b/P.bundle"}},
         nullptr},
        {"defaults only", {{"bundle", "P"}, {"label", "L"}}, nullptr},
        {"no label", {{"bundle", "P"}}, "no \"label\""},
        {"empty bundle", {{"bundle", ""}, {"label", "L"}}, "no \"bundle\""},
        {"bundle with a slash", {{"bundle", "../P"}, {"label", "L"}}, "\"bundle\" is not a name"},
        {"other cell",
         {{"cell", "PSSwitchCell"}, {"bundle", "P"}, {"label", "L"}},
         "cell \"PSSwitchCell\" is not PSLinkCell"},
        {"not a controller",
         {{"bundle", "P"}, {"label", "L"}, {"isController", "false"}},
         "isController is not YES"},
        {"relative bundle path",
         {{"bundle", "P"}, {"label", "L"}, {"bundlePath", "b/P"}},
         "\"bundlePath\" is not an absolute path"},
        {"icon in a folder of the bundle", entryWithIcon("Assets/Images/icon.png"), nullptr},
        {"icon outside the bundle", entryWithIcon("../x.png"), kIconOutside},
        {"icon climbing out of a folder", entryWithIcon("Assets/../../x.png"), kIconOutside},
        {"icon at an absolute path", entryWithIcon("/etc/x.png"), kIconOutside},
        {"icon with an empty part", entryWithIcon("Assets//x.png"), kIconOutside},
        {"icon naming the bundle itself", entryWithIcon("."), kIconOutside},
        {"icon as a folder", entryWithIcon("Assets/"), kIconOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is built twice, once for its address and once for its size. Both temporaries
        // last until the end of the full expression, so the span is valid throughout the call to
        // fromBytes.
        auto plist = PropertyList::fromBytes(
            std::span(reinterpret_cast<const uint8_t*>(entryText(c.fields).data()),
                      entryText(c.fields).size()));
        ASSERT_TRUE(plist);
        std::string reason;
        auto entry = PreferenceLoaderEntry::fromPropertyList(*plist, &reason);
        // A refusal has to give the exact reason and not merely fail, or a case could pass because
        // some other field was turned down. For a valid entry the reason goes into the failure
        // message.
        if (c.reason) {
            EXPECT_FALSE(entry);
            EXPECT_EQ(reason, c.reason);
            continue;
        }
        ASSERT_TRUE(entry) << reason;
        EXPECT_EQ(entry->label, "L");
    }
    // The same check on a dictionary built in memory, with the defaults in view: a missing
    // "bundlePath" is made from the bundle's name, so "P" gives the standard bundle folder plus
    // "P.bundle", and a missing icon leaves iconPath unset.
    auto plist = PropertyList::dictionary().set(
        "entry", PropertyList::dictionary().set("bundle", "P").set("label", "L"));
    auto entry = PreferenceLoaderEntry::fromPropertyList(plist);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bundlePath, "/var/jb/Library/PreferenceBundles/P.bundle");
    EXPECT_FALSE(entry->iconPath);
    // The bundle path ends in a slash here, and the icon's path must still be joined with a single
    // one: "/b/P.bundle/" and "icon.png" give "/b/P.bundle/icon.png".
    auto withIcon = PreferenceLoaderEntry::fromPropertyList(
        PropertyList::dictionary().set("entry", PropertyList::dictionary()
                                                    .set("bundle", "P")
                                                    .set("label", "L")
                                                    .set("icon", "icon.png")
                                                    .set("bundlePath", "/b/P.bundle/")));
    ASSERT_TRUE(withIcon);
    EXPECT_EQ(withIcon->iconPath, "/b/P.bundle/icon.png");
}

TEST_F(PreferencesHostTest, RowsOpenTheirPaneOrAnEmptyScreenAndSettingsKeepsGoing) {
    const std::string base = "/var/NUV/Test/";
    // One good bundle, then one for each way a pane can fail: no executable, a class that does not
    // exist, a class that is not a view controller and, with the fifth entry, no bundle at all.
    // The labels begin with A to E, so the sorted order is known.
    makeBundle(base + "Good.bundle", "SamplePaneController");
    makeBundle(base + "NoExecutable.bundle", "SamplePaneController", false);
    makeBundle(base + "NoClass.bundle", "NoSuchController");
    makeBundle(base + "NotController.bundle", "SampleNotAController");
    addEntry("1.plist", "A Good Pane", "Good", base + "Good.bundle");
    addEntry("2.plist", "B No Executable", "NoExecutable", base + "NoExecutable.bundle");
    addEntry("3.plist", "C No Class", "NoClass", base + "NoClass.bundle");
    addEntry("4.plist", "D Not A Controller", "NotController", base + "NotController.bundle");
    addEntry("5.plist", "E Missing Bundle", "Missing", base + "Missing.bundle");

    PreferencesHost host(entries);
    host.launch();
    // Lays the table out before the first tap, which needs a cell to aim at.
    host.window()->layoutIfNeeded();
    UITableView* table = host.rootController()->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    ASSERT_EQ(table->numberOfRowsInSection(1), 5);

    struct Case {
        size_t row;
        const char* title;
        const char* logged; // nullptr: the pane opens
    };
    // The three stock rows take the numbers 0 to 2, so the entries A to E are rows 3 to 7. A pane
    // that cannot be opened still gets a screen with the row's title, and its log line has to
    // contain the text given here.
    const std::vector<Case> cases = {
        {0, "General", nullptr},
        {3, "A Good Pane", nullptr},
        {4, "B No Executable", "NoExecutable.bundle"},
        {5, "C No Class", "no class NoSuchController"},
        {6, "D Not A Controller", "SampleNotAController is not a UIViewController"},
        {7, "E Missing Bundle", "Missing.bundle: no readable Info.plist"},
        // Once more: the bundle loaded the first time is not loaded again, and still opens.
        {3, "A Good Pane", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ::testing::internal::CaptureStderr();
        // The capture surrounds the tap and the slide, so the log holds what opening this one row
        // wrote and nothing from earlier cases.
        tapRow(host, c.row);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(host.viewControllers().size(), 2u);
        UIViewController* top = host.topViewController();
        EXPECT_EQ(top->title(), c.title);
        EXPECT_EQ(top->view()->window(), host.window());
        EXPECT_FALSE(host.rootController()->view()->window()) << "covered: off the screen";
        const bool isPane = std::string(c.title) == "A Good Pane";
        // Only the good pane brings its own class. The other rows, the stock one included, open a
        // plain UIViewController without the pane's content.
        EXPECT_EQ(std::string(top->className()),
                  isPane ? "SamplePaneController" : "UIViewController");
        EXPECT_EQ(containsText(top->view(), "Sample pane content"), isPane);
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            // Exactly one line for each failure, so the same problem is not reported at several
            // levels; a row that opens properly must log nothing at all.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // Each case goes back to the list and waits for the slide, so the next tap meets the root
        // list and the depth of 2 expected above holds again.
        ASSERT_TRUE(host.popViewController());
        settle(host);
        EXPECT_EQ(host.rootController()->view()->window(), host.window());
        EXPECT_FALSE(top->viewIfLoaded()->superview());
    }
    // The root list cannot be popped: with nothing above it, the call returns nil.
    EXPECT_FALSE(host.popViewController());
}

// A pane's executable is loaded as a tweak is: what is planted in its place is refused with one
// line naming the bundle and why, never blocks Settings, and never loads a library from outside
// the root. Each case a bundle of its own, loaded in a child under a deadline (a bundle loads
// once per process).
TEST_F(PreferencesHostTest, WhatIsPlantedAsAPanesExecutableIsRefusedOrResolvedInsideTheRoot) {
    enum class Plant {
        Fifo,
        AbsoluteLinkOut,
        ClimbingLinkOut,
        LinkInside,
        Truncated,
        Text,
        Directory,
        BundleLinkedOut
    };
    struct Case {
        const char* name;
        Plant plant;
        const char* reason; // nullptr: it loads
    };
    const Case cases[] = {
        {"FIFO", Plant::Fifo, "Pane: not a regular file"},
        {"absolute link out of the root", Plant::AbsoluteLinkOut, "Pane: No such file"},
        {"link climbing out of the root", Plant::ClimbingLinkOut, "Pane: No such file"},
        {"absolute link to a library inside the device", Plant::LinkInside, nullptr},
        {"truncated library", Plant::Truncated, "Pane: truncated"},
        {"not a library", Plant::Text, "Pane: not an ELF file"},
        {"directory", Plant::Directory, "Pane: not a regular file"},
        {"bundle folder linked out of the root", Plant::BundleLinkedOut, "no readable Info.plist"},
    };
    const std::string library = testsupport::readHostFile(SAMPLE_PANE_LIBRARY).value_or("");
    // The truncated case keeps the first 4096 bytes, so the library has to be well over that size
    // for the cut to remove something that matters.
    ASSERT_GT(library.size(), 8192u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so its address less the array's start
        // is the case's index: the first case uses Planted0.bundle, the second Planted1.bundle.
        const std::string bundle = "/var/NUV/Test/Planted" + std::to_string(&c - cases) + ".bundle";
        // Outside the root: a whole bundle with the real pane, which a link out would load.
        testsupport::TemporaryDirectory outside("lum-pane-outside");
        const fs::path outsideBundle = outside / "Outside.bundle";
        // Made without an executable, which leaves the name "Pane" free for whatever the case
        // plants there.
        makeBundle(bundle, "SamplePaneController", false);
        fs::create_directories(outsideBundle);
        fs::copy_file(root.host(bundle + "/Info.plist"), outsideBundle / "Info.plist");
        fs::copy_file(SAMPLE_PANE_LIBRARY, outsideBundle / "Pane");
        const fs::path executable = root.host(bundle + "/Pane");
        switch (c.plant) {
        case Plant::Fifo:
            // Opening a FIFO to read waits until someone opens it to write, and no one does here.
            // A loader that opened it without looking first would hang, which the deadline turns
            // into a failure.
            ASSERT_EQ(::mkfifo(executable.c_str(), 0755), 0);
            break;
        case Plant::AbsoluteLinkOut:
            // The target is an absolute path on the host. Taken inside the device root it names
            // nothing, hence the expected "No such file"; followed on the host it would reach a
            // pane that loads.
            fs::create_symlink(outsideBundle / "Pane", executable);
            break;
        case Plant::ClimbingLinkOut: {
            std::string climbing;
            // Forty steps up are more than the folder's depth, and ".." at the top stays at the
            // top. On the host the link therefore comes out at "/" and goes down to the outside
            // pane; held inside the device root, it ends at a path that does not exist.
            for (int i = 0; i < 40; ++i)
                climbing += "../";
            fs::create_symlink(climbing + (outsideBundle / "Pane").relative_path().string(),
                               executable);
        } break;
        case Plant::LinkInside:
            // The reverse of the links out: the target is a device path, so the file is written
            // through the root, and the link leads to it only when its absolute path is resolved
            // against that root.
            root.writeFile("/var/NUV/Shared/Pane",
                           std::vector<uint8_t>(library.begin(), library.end()));
            fs::create_symlink("/var/NUV/Shared/Pane", executable);
            break;
        case Plant::Truncated:
            // Its headers whole, its code cut off: the linker would map past the end of the file.
            ASSERT_TRUE(testsupport::writeHostFile(executable, library.substr(0, 4096)));
            break;
        case Plant::Text:
            ASSERT_TRUE(testsupport::writeHostFile(executable, "#!/bin/sh\necho not a pane\n"));
            break;
        case Plant::Directory:
            fs::create_directory(executable);
            break;
        case Plant::BundleLinkedOut:
            // The real folder has to go before a link can take its name. The refusal then comes a
            // step earlier than in the other cases, at Info.plist, because the whole bundle lies
            // behind the link.
            fs::remove_all(root.host(bundle));
            fs::create_directory_symlink(outsideBundle, root.host(bundle));
            break;
        }
        // Listed before and after the load, to show that the attempt has neither added nor removed
        // anything outside the root.
        const std::vector<std::string> before = testsupport::listHostTree(outside.path());
        // The lambda gives its verdict as a bool, which comes back as the status: 0 for true, a
        // negative number when the child was blocked or crashed. A failed EXPECT in a child
        // process would not reach this test, so the details go to stderr instead.
        const int status = testsupport::runWithinDeadline([&] {
            const PreferenceBundle::Loaded& loaded = PreferenceBundle::load(bundle);
            // Whatever the outcome, nothing from outside the root is mapped into the process.
            const std::string maps = testsupport::readHostFile("/proc/self/maps").value_or("");
            // An empty text means that the maps could not be read. It counts as a failure, since
            // otherwise the search would find nothing and the case would pass unchecked.
            if (maps.empty() || maps.find(outside.path().string()) != std::string::npos)
                return false;
            if (!c.reason) return loaded.principalClass != nullptr && loaded.error.empty();
            // The message has to begin with the bundle's path, contain the case's reason and stay
            // on one line, and no class may come with it.
            const bool refused = loaded.principalClass == nullptr &&
                                 loaded.error.find("cannot load " + bundle + ": ") == 0 &&
                                 loaded.error.find(c.reason) != std::string::npos &&
                                 loaded.error.find('\n') == std::string::npos;
            if (!refused) std::fprintf(stderr, "%s\n", loaded.error.c_str());
            return refused;
        });
        EXPECT_EQ(status, 0) << (status < 0 ? "blocked or crashed" : "wrong outcome");
        EXPECT_EQ(testsupport::listHostTree(outside.path()), before);
    }
}

// The control channel's "back" is the back button: it pops one screen, and is refused where a
// finger could not press it (on the first screen, under a presented sheet) or while the last
// pop is still sliding.
TEST_F(PreferencesHostTest, BackPopsOneScreenOnlyWhereTheBackButtonCanBePressed) {
    CommandedHost commanded(entries);
    PreferencesHost& host = commanded.host;
    ControlChannel& channel = *commanded.channel;
    const auto back = [&] { return channel.handleLine(R"({"cmd":"back"})"); };
    // Gives the error text of a refused command and an empty string for one that went through, so
    // a comparison with a message fails in both directions.
    const auto refusal = [](const nlohmann::json& answer) {
        return answer.value("ok", true) ? std::string() : answer.value("error", std::string());
    };

    EXPECT_EQ(refusal(back()), "the Settings list is the first screen");
    Ref<UIViewController> first = UIViewController::alloc()->init();
    Ref<UIViewController> second = UIViewController::alloc()->init();
    // A push slides as well, and "back" is refused during a slide, so each push is settled before
    // the next step.
    host.pushViewController(first.get());
    settle(host);
    host.pushViewController(second.get());
    settle(host);
    ASSERT_EQ(host.viewControllers().size(), 3u);

    Ref<UIViewController> sheet = UIViewController::alloc()->init();
    // Presented without animation, so the sheet covers the screen at once and the refusal can only
    // be about the sheet, not about a slide.
    second->presentViewController_animated_completion(sheet.get(), false, {});
    EXPECT_EQ(refusal(back()), "a sheet covers the back button; close it first");
    EXPECT_EQ(host.viewControllers().size(), 3u);
    sheet->dismissViewControllerAnimated_completion(false, {});

    // The depth counts the screens left, the root list included: of three, one is popped and two
    // remain. No time passes before the next line, so the second "back" meets the first one's
    // slide.
    EXPECT_EQ(back(), (nlohmann::json{{"ok", true}, {"depth", 2}}));
    EXPECT_EQ(refusal(back()), "a screen is still sliding; try again");
    settle(host);
    EXPECT_EQ(host.topViewController(), first.get());
    EXPECT_EQ(back(), (nlohmann::json{{"ok", true}, {"depth", 1}}));
    settle(host);
    EXPECT_EQ(host.viewControllers().size(), 1u);
}

} // namespace

namespace {

// Reads the titles from the table's cells and not from the controller, so it shows what is really
// on the screen, section by section. A row without a cell or text gives "", which keeps the count
// right and makes the comparison fail visibly.
std::vector<std::string> shownTitles(PreferencesHost& host) {
    std::vector<std::string> titles;
    UITableView* table = host.rootController()->tableView();
    for (int64_t s = 0; s < table->numberOfSections(); ++s)
        for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
            UITableViewCell* cell =
                table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(r, s));
            titles.push_back(cell && cell->textLabel()->text() ? *cell->textLabel()->text() : "");
        }
    return titles;
}

// The Settings list opens under its large title and search field; the search command types into
// the field, which filters the rows by label, and a filtered row still opens its own screen.
TEST_F(PreferencesHostTest, TheSearchFieldFiltersTheRowsByLabel) {
    makeBundle("/Library/PreferenceBundles/Lumiora.bundle", "SamplePaneController");
    addEntry("Lumiora.plist", "Lumiora", "Lumiora", "/Library/PreferenceBundles/Lumiora.bundle");
    CommandedHost commanded(entries);
    PreferencesHost& host = commanded.host;
    ControlChannel& channel = *commanded.channel;
    host.window()->layoutIfNeeded();

    PreferencesListController* list = host.rootController();
    ASSERT_TRUE(list->largeTitleLabel());
    EXPECT_EQ(list->largeTitleLabel()->text(), "Settings");
    EXPECT_EQ(list->largeTitleLabel()->font()->pointSize(), 34);
    ASSERT_TRUE(list->searchBar());
    EXPECT_EQ(list->searchBar()->textLabel()->text(), "Search");
    UINavigationBar* bar = host.navigationController()->navigationBar();
    // The list is at offset 0, where the bar hides its own title and takes the table's colour.
    EXPECT_EQ(bar->titleLabel()->alpha(), 0) << "the large title shows; the bar's does not";
    EXPECT_EQ(bar->backgroundColor(), list->tableView()->backgroundColor());

    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> rows;
    };
    // The search looks anywhere in a label: "a" is in General, Display, Wallpaper and Lumiora, so
    // all four rows stay. "zzz" leaves no sections at all, and the empty text brings every row
    // back.
    const Case cases[] = {
        {"part of a word, any case", "LUM", {"Lumiora"}},
        {"several rows", "a", {"General", "Display & Brightness", "Wallpaper", "Lumiora"}},
        {"inside a label", "bright", {"Display & Brightness"}},
        {"nothing", "zzz", {}},
        {"cleared", "", {"General", "Display & Brightness", "Wallpaper", "Lumiora"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json answer =
            channel.handleLine(nlohmann::json{{"cmd", "search"}, {"text", c.text}}.dump());
        ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
        // Checked twice, in the command's answer and then in the table's cells after a layout, so
        // an answer that is right over a table that was not reloaded still fails.
        EXPECT_EQ(answer["rows"].get<std::vector<std::string>>(), c.rows);
        host.window()->layoutIfNeeded();
        EXPECT_EQ(shownTitles(host), c.rows);
    }
    // A search without "text" is refused and not taken as an empty one, which would clear the
    // filter.
    EXPECT_FALSE(channel.handleLine(R"({"cmd":"search"})").value("ok", true));

    // Filtered to the pane, the one row left opens the pane.
    channel.handleLine(R"({"cmd":"search","text":"lumi"})");
    host.window()->layoutIfNeeded();
    // Lumiora is now the first and only row on the screen, but its number is still the count of
    // the stock rows, 3. Tapping by that number shows that filtering has not renumbered it.
    tapRow(host, PreferencesHost::kStockRows.size());
    EXPECT_EQ(host.viewControllers().size(), 2u);
    EXPECT_EQ(host.topViewController()->title(), "Lumiora");
    // The pane has no large title, so the bar shows its own; and with the list covered, a search
    // is refused.
    EXPECT_EQ(bar->titleLabel()->alpha(), 1);
    EXPECT_EQ(channel.handleLine(R"({"cmd":"search","text":"a"})").value("error", std::string()),
              "the search field is on the Settings list; go back to it first");
}

// Scrolled, the large title goes up under the bar and the bar's own title shows.
TEST_F(PreferencesHostTest, TheLargeTitleShrinksIntoTheBarOnScroll) {
    PreferencesHost host(entries);
    host.launch();
    host.window()->layoutIfNeeded();
    PreferencesListController* list = host.rootController();
    UINavigationBar* bar = host.navigationController()->navigationBar();
    struct Case {
        const char* name;
        CGFloat offset;
        CGFloat titleAlpha;
        bool edge;
    };
    // The large title is 52 points high, so the bar's title stays out at 20 and shows at 60, while
    // the edge colour is gone as soon as the list leaves 0. The last case returns to 0 to show
    // that both changes are undone.
    for (const Case& c : {Case{"at the top", 0, 0, true}, Case{"a little", 20, 0, false},
                          Case{"past the large title", 60, 1, false}, Case{"back", 0, 0, true}}) {
        SCOPED_TRACE(c.name);
        list->tableView()->setContentOffset({0, c.offset});
        EXPECT_EQ(bar->titleLabel()->alpha(), c.titleAlpha);
        EXPECT_EQ(bar->backgroundColor() == list->tableView()->backgroundColor(), c.edge);
        const CGRect title = list->largeTitleLabel()->convertRect_toView(
            list->largeTitleLabel()->bounds(), host.window());
        // The title's lower edge starts 52 points below the bar's and goes up with the list: at an
        // offset of 60 it is 8 points above the bar's lower edge, within a point of rounding.
        EXPECT_NEAR(CGRectGetMaxY(title),
                    CGRectGetMaxY(bar->frame()) + PreferencesListController::kLargeTitleHeight -
                        c.offset,
                    1);
    }

    // Back to the list from a screen above it: the screen's title fades out and the bar's own
    // "Settings" never comes in, as the large title shows.
    host.openRow(0);
    settle(host);
    EXPECT_EQ(bar->titleLabel()->alpha(), 1);
    ASSERT_TRUE(host.popViewController());
    // Stops halfway through the pop, where both titles exist at once: the outgoing screen's in a
    // label of its own and the list's in the bar's usual one.
    HostRunLoop(host.window()).advance(UINavigationController::kTransitionDuration / 2);
    ASSERT_TRUE(bar->outgoingTitleLabel());
    // Reads the opacity as animated at this moment, since alpha() already holds the final value
    // during a fade. Without an animation the view's own alpha is what shows.
    auto shown = [](UIView* view) {
        std::optional<CAAnimationValue> v =
            view->layer()->presentationValueForKey("opacity", CACurrentMediaTime());
        return v ? std::get<double>(*v) : view->alpha();
    };
    EXPECT_EQ(bar->titleLabel()->text(), "Settings");
    EXPECT_EQ(shown(bar->titleLabel()), 0);
    // Partly faded but still visible, which proves that the check falls within the transition and
    // not after it.
    EXPECT_GT(shown(bar->outgoingTitleLabel()), 0.1);
    settle(host);
    EXPECT_EQ(bar->titleLabel()->alpha(), 0);
    EXPECT_FALSE(bar->outgoingTitleLabel());
}

} // namespace

namespace {

// The swipe back driven by held-finger commands: the screens follow the finger; let go short of
// half the width, the pop is cancelled, past it the list comes back.
TEST_F(PreferencesHostTest, TheSwipeBackFollowsTheFingerAndCancelsOrFinishes) {
    CommandedHost commanded(entries);
    PreferencesHost& host = commanded.host;
    ControlChannel& channel = *commanded.channel;
    host.window()->layoutIfNeeded();
    // Each command sent through this has to succeed; a refused one fails the test and prints both
    // the command and its answer.
    const auto send = [&](const nlohmann::json& command) {
        const nlohmann::json answer = channel.handleLine(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " " << answer.dump();
    };
    // Time moves on by 0.05 seconds after each touch, so the finger has a finite speed and the
    // screens can follow before the next position.
    const auto finger = [&](const char* phase, double x) {
        send({{"cmd", "touch"}, {"phase", phase}, {"x", x}, {"y", 400}});
        send({{"cmd", "advance"}, {"seconds", 0.05}});
    };

    struct Case {
        const char* name;
        std::vector<double> path;
        size_t depthAfter;
    };
    // The paths begin at x = 4, close to the left edge, where the swipe starts. The first moves
    // 126 points in all and is cancelled, leaving two screens; the second moves 276 and leaves the
    // list alone.
    const Case cases[] = {
        {"let go at a third", {4, 40, 90, 130}, 2},
        {"let go past half", {4, 60, 140, 220, 280}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send({{"cmd", "tap"}, {"text", "General"}});
        send({{"cmd", "wait-idle"}});
        ASSERT_EQ(host.viewControllers().size(), 2u);
        UIViewController* general = host.topViewController();
        const CGRect rest = general->view()->frame();

        for (size_t i = 0; i < c.path.size(); ++i)
            finger(i == 0 ? "down" : "move", c.path[i]);
        const double moved = c.path.back() - c.path.front();
        // Checked with the finger still down: the screen has moved as far as the finger, within 12
        // points.
        EXPECT_NEAR(general->view()->frame().origin.x, rest.origin.x + moved, 12)
            << "the screen is under the finger";
        UIView* list = host.rootController()->view();
        ASSERT_TRUE(list->window()) << "the list shows beside it";
        // The list is back in the window but still to the left of its resting place, as it slides
        // in at the same time.
        EXPECT_LT(list->frame().origin.x, 0);
        // Let go where the last move ended, so the distance alone decides between cancelling and
        // finishing.
        finger("up", c.path.back());
        send({{"cmd", "wait-idle"}});
        EXPECT_EQ(host.viewControllers().size(), c.depthAfter);
        // After a cancelled swipe the screen is exactly where it was and the list is out of the
        // window again. The "back" then returns to the list, because the next case taps "General"
        // there.
        if (c.depthAfter == 2) {
            EXPECT_EQ(general->view()->frame(), rest);
            EXPECT_FALSE(list->window());
            send({{"cmd", "back"}});
            send({{"cmd", "wait-idle"}});
        } else {
            EXPECT_EQ(host.topViewController(), host.rootController());
            EXPECT_FALSE(general->view()->window());
        }
    }
}

} // namespace
