// The home screen's geometry: pages side by side in the scroll view, the page control above the
// dock, icons in a grid inside their page.
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBIconGridLayout.h>
#include <SpringBoard/SBIconState.h>
#include <SpringBoard/SBRootFolderView.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UITraitCollection.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lays out a root folder view at several screen sizes and checks the frames it gets, then checks a
// single icon, an overfull page and the catalogue's names without a host or a window. laidOut
// turns a Screen row and a set of pages into a finished view, and the tests read frames from it
// that inside and overlap compare. Those two helpers work on plain edges, so both rectangles must
// be in the same coordinate space.
struct Screen {
    const char* name;
    CGFloat width;
    CGFloat height;
};

// The width of 375.5 puts the pages at 375.5 and 751, so rounding anywhere in the page layout
// would fail the exact comparisons. The 568-point height stays under the 800 from which the full
// number of rows is demanded.
const std::vector<Screen> kScreens = {
    {"390 x 844", 390, 844},
    {"fractional width 375.5 x 812", 375.5, 812},
    {"small 320 x 568", 320, 568},
};

// Shared edges count as inside, so a view that fills its container passes.
bool inside(CGRect inner, CGRect outer) {
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) &&
           CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
           CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// The comparisons are strict, so rectangles that only touch do not overlap: x from 0 to 60 and x
// from 60 to 120 gives false.
bool overlap(CGRect a, CGRect b) {
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
           CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a);
}

// Pages and dock are set before the single layout pass, so the frames read afterwards account for
// both. The caller must keep the returned Ref while it uses the raw view pointers taken from it.
Ref<SBRootFolderView> laidOut(const Screen& s, const SBIconState::IconLists& pages) {
    Ref<SBRootFolderView> root =
        SBRootFolderView::alloc()->initWithFrame(CGRectMake(0, 0, s.width, s.height));
    root->setIconLists(pages);
    root->setDockIcons(SBApplicationCatalog::defaultDock());
    root->layoutIfNeeded();
    return root;
}

TEST(SpringBoardGeometry, PageIStartsIScreenWidthsFromTheLeftAtYZero) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        Ref<SBRootFolderView> root = laidOut(s, SBApplicationCatalog::defaultIconLists());
        UIScrollView* scroll = root->scrollView();
        EXPECT_EQ(scroll->frame(), root->bounds()) << "the scroll view fills the screen";
        EXPECT_TRUE(scroll->isPagingEnabled());
        // Three pages on the 390 x 844 screen make a content of 1170 x 844: the content grows
        // sideways only.
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(3 * s.width, s.height));

        const auto& pages = root->iconListViews();
        ASSERT_EQ(pages.size(), 3u);
        CGRect covered = CGRectZero;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->superview(), scroll);
            EXPECT_EQ(pages[i]->frame(), CGRectMake(i * s.width, 0, s.width, s.height));
            // The union starts from the first page's own frame. Starting from the zero rectangle
            // would draw the origin in and hide a first page that began to the right of it.
            covered = i == 0 ? pages[i]->frame() : CGRectUnion(covered, pages[i]->frame());
        }
        // The pages tile the content exactly.
        EXPECT_EQ(covered, CGRectMake(0, 0, scroll->contentSize().width, s.height));
    }
}

TEST(SpringBoardGeometry, ThePageControlSitsAboveTheDockAndIconsStayClearOfBoth) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        Ref<SBRootFolderView> root = laidOut(s, SBApplicationCatalog::defaultIconLists());
        const CGRect dock = root->dockView()->frame();
        const CGRect control = root->pageControl()->frame();
        EXPECT_TRUE(inside(dock, root->bounds()));
        EXPECT_TRUE(inside(control, root->bounds()));
        EXPECT_LE(CGRectGetMaxY(control), CGRectGetMinY(dock));
        EXPECT_EQ(root->pageControl()->dotViews().size(), 3u);
        EXPECT_EQ(root->dockView()->iconViews().size(), 4u);

        SBIconListView* first = root->iconListViews()[0];
        ASSERT_EQ(first->iconViews().size(), 20u);
        const SBIconGridLayout layout = SBIconGridLayout::forPage({s.width, s.height});
        const int rows = layout.visibleRows(s.height);
        std::vector<CGRect> frames;
        for (const Ref<SBIconView>& icon : first->iconViews()) {
            if (icon->isHidden()) continue;
            const CGRect f = icon->frame();
            EXPECT_TRUE(inside(f, first->bounds()));
            EXPECT_LE(CGRectGetMaxY(f), CGRectGetMinY(control)) << "icons stay above the dots";
            for (const CGRect& other : frames)
                EXPECT_FALSE(overlap(f, other));
            frames.push_back(f);
        }
        EXPECT_EQ(frames.size(), std::min<size_t>(20, 4 * rows)) << "hidden only what cannot fit";
        if (s.height >= 800) {
            EXPECT_EQ(rows, layout.rows);
        }
        // Four to a row, left to right, then down.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(frames[i].origin.y, frames[0].origin.y);
        for (int i = 1; i < 4; ++i)
            EXPECT_GT(frames[i].origin.x, frames[i - 1].origin.x);
        EXPECT_EQ(frames[4].origin.x, frames[0].origin.x);
        EXPECT_GT(frames[4].origin.y, frames[0].origin.y);
    }
}

TEST(SpringBoardGeometry, AnIconShowsItsNameUnderItsSquare) {
    Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier("com.apple.mobilemail");
    icon->layoutIfNeeded();
    EXPECT_EQ(icon->labelView()->text(), std::optional<std::string>("Mail"));
    EXPECT_GE(CGRectGetMinY(icon->labelView()->frame()),
              CGRectGetMaxY(icon->iconImageView()->frame()));
    EXPECT_EQ(CGRectGetMidX(icon->labelView()->frame()),
              CGRectGetMidX(icon->iconImageView()->frame()));
}

TEST(SpringBoardGeometry, APageShowsNoMoreIconsThanItsGridHolds) {
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i)
        many.push_back("com.example.app" + std::to_string(i));
    Ref<SBIconListView> page = SBIconListView::alloc()->init();
    page->setIcons(many);
    EXPECT_EQ(page->iconViews().size(), SBIconListView::capacity());
    EXPECT_EQ(SBIconListView::capacity(), 24u) << "a phone's page holds 4 x 6";
}

// The grid of each device in each orientation it shows the home screen in: the table in
// SBIconGridLayout.h, and icons that fit their page above the dock without overlapping.
TEST(SpringBoardGeometry, EachDeviceHasItsGridInEachOrientation) {
    struct Row {
        const char* name;
        const char* profile;
        bool landscape;
        CGFloat icon;
        int columns, rows, capacity, dock;
    };
    const Row rows[] = {
        {"notched phone", "390x844@3", false, 60, 4, 6, 24, 4},
        {"home-button phone", "375x667@2", false, 60, 4, 6, 24, 4},
        {"widest phone", "430x932@3", false, 60, 4, 6, 24, 4},
        {"widest phone in landscape", "430x932@3", true, 60, 8, 3, 24, 4},
        {"tablet 744", "744x1133@2", false, 76, 5, 6, 30, 6},
        {"tablet 744 in landscape", "744x1133@2", true, 76, 6, 5, 30, 6},
        {"tablet 1024", "1024x1366@2", false, 83.5, 6, 5, 30, 8},
        {"tablet 1024 in landscape", "1024x1366@2", true, 83.5, 8, 4, 30, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UIScreenProfile profile = *UIScreenProfile::parse(row.profile);
        const CGSize size =
            row.landscape ? CGSizeMake(profile.size.height, profile.size.width) : profile.size;
        const SBIconGridLayout layout = SBIconGridLayout::forPage(profile, size);
        EXPECT_EQ(layout.iconSize, row.icon);
        EXPECT_EQ(layout.columns, row.columns);
        EXPECT_EQ(layout.rows, row.rows);
        EXPECT_EQ(layout.capacity, row.capacity);
        EXPECT_EQ(layout.dockCapacity, row.dock);
        EXPECT_EQ(layout.visibleRows(size.height), row.rows) << "every row fits";
        EXPECT_LE(layout.capacity, layout.columns * layout.rows);

        const CGRect page = {{0, 0}, size};
        const CGRect dock = layout.dockFrame(size, size_t(layout.dockCapacity));
        EXPECT_TRUE(inside(dock, page));
        std::vector<CGRect> frames;
        for (int r = 0; r < layout.rows; ++r)
            for (int c = 0; c < layout.columns; ++c) {
                const CGRect f = layout.iconFrame(size, c, r);
                EXPECT_TRUE(inside(f, page)) << c << "," << r;
                EXPECT_LE(CGRectGetMaxY(f), CGRectGetMinY(dock) -
                                                SBRootFolderView::kPageControlGap -
                                                SBPageControl::kHeight)
                    << "above the dots";
                for (const CGRect& other : frames)
                    EXPECT_FALSE(overlap(f, other));
                frames.push_back(f);
                EXPECT_EQ(layout.slotNearest(size, {CGRectGetMidX(f), f.origin.y + 10}),
                          r * layout.columns + c);
            }
        // Symmetric about the page's middle.
        EXPECT_NEAR(CGRectGetMinX(frames.front()), size.width - CGRectGetMaxX(frames.back()), 1e-9);
        // The tablets' dock is sized to its icons; the phones' spans the screen.
        const CGRect fewer = layout.dockFrame(size, 2);
        if (UIScreen::idiomOf(profile) == UIUserInterfaceIdiomPad) {
            EXPECT_LT(fewer.size.width, dock.size.width);
            EXPECT_NEAR(CGRectGetMidX(fewer), size.width / 2, 1e-9);
        } else {
            EXPECT_EQ(fewer, dock);
        }
    }
}

TEST(SpringBoardCatalog, NamesComeFromTheCatalogueOrTheIdentifier) {
    struct Case {
        const char* name;
        const char* bundleIdentifier;
        const char* displayName;
        const char* letter;
    };
    // The name is the part after the last dot with its first letter raised, and the whole
    // identifier when there is no dot. In the last row the first letter takes two bytes, and both
    // must end up in the letter: cutting after one byte would leave invalid UTF-8.
    const std::vector<Case> cases = {
        {"system application: glyphs, no letter", "com.apple.Preferences", "Settings", ""},
        {"installed by the simulator", "com.example.app01", "App01", "A"},
        {"no dots", "notes", "Notes", "N"},
        {"empty identifier", "", "App", "A"},
        {"several-byte first letter", "com.example.\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9",
         "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SBApplicationCatalog::Entry e = SBApplicationCatalog::entryFor(c.bundleIdentifier);
        EXPECT_EQ(e.displayName, c.displayName);
        EXPECT_EQ(e.letter, c.letter);
        // An empty letter string starts with its terminating zero, so the condition is false and
        // the row expects glyphs.
        EXPECT_EQ(e.face, *c.letter ? SBApplicationCatalog::Face::Letter
                                    : SBApplicationCatalog::Face::Glyphs);
    }
    // The same identifier always gets the same colour.
    EXPECT_EQ(SBApplicationCatalog::entryFor("com.example.app07").color,
              SBApplicationCatalog::entryFor("com.example.app07").color);
}

// The dock's material follows the appearance: a light tint in light mode, a dark one, as dark
// as the device's, in dark mode.
TEST(SpringBoardGeometry, TheDockMaterialDarkensInDarkMode) {
    Ref<SBRootFolderView> root = laidOut(kScreens[0], SBApplicationCatalog::defaultIconLists());
    auto* blur = dynamic_cast<UIBlurEffect*>(root->dockView()->backgroundView()->effect());
    ASSERT_TRUE(blur);
    auto tint = [&](UIUserInterfaceStyle style) {
        return blur
            ->materialForTraits(UITraitCollection::traitCollectionWithUserInterfaceStyle(style))
            .tint;
    };
    const CGColor light = tint(UIUserInterfaceStyleLight);
    const CGColor dark = tint(UIUserInterfaceStyleDark);
    EXPECT_GT(light.red + light.green + light.blue, 2.5);
    EXPECT_LT(dark.red + dark.green + dark.blue, 0.5);
    EXPECT_GT(dark.alpha, 0);
}

} // namespace
