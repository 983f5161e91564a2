#include <UIKit/UIColor.h>
#include <UIKit/UITraitCollection.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <substrate/substrate.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

Ref<UITraitCollection> light() {
    return UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyleLight);
}
Ref<UITraitCollection> dark() {
    return UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyleDark);
}

void expectColor(CGColor actual, CGColor expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-9);
    EXPECT_NEAR(actual.green, expected.green, 1e-9);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
}

CGColor rgb(int r, int g, int b, double a) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

// Sets the thread's current traits for one test and puts the default back.
struct CurrentTraits {
    explicit CurrentTraits(UITraitCollection* t) {
        UITraitCollection::setCurrentTraitCollection(t);
    }
    ~CurrentTraits() { UITraitCollection::setCurrentTraitCollection(nullptr); }
};

// The device's published light and dark values of the system colours.
TEST(UIColorSystem, LightAndDarkValues) {
    struct Case {
        const char* name;
        UIColor* color;
        CGColor lightValue;
        CGColor darkValue;
    };
    const Case cases[] = {
        {"label", UIColor::labelColor(), {0, 0, 0, 1}, {1, 1, 1, 1}},
        {"secondaryLabel", UIColor::secondaryLabelColor(), rgb(60, 60, 67, 0.6),
         rgb(235, 235, 245, 0.6)},
        {"tertiaryLabel", UIColor::tertiaryLabelColor(), rgb(60, 60, 67, 0.3),
         rgb(235, 235, 245, 0.3)},
        {"systemBackground", UIColor::systemBackgroundColor(), {1, 1, 1, 1}, {0, 0, 0, 1}},
        {"secondarySystemBackground", UIColor::secondarySystemBackgroundColor(),
         rgb(242, 242, 247, 1), rgb(28, 28, 30, 1)},
        {"systemBlue", UIColor::systemBlueColor(), rgb(0, 122, 255, 1), rgb(10, 132, 255, 1)},
        {"white (fixed)", UIColor::whiteColor(), {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"clear (fixed)", UIColor::clearColor(), {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(c.color->resolvedComponents(light()), c.lightValue);
        expectColor(c.color->resolvedComponents(dark()), c.darkValue);
        // An unspecified style resolves as light, as on the device.
        expectColor(
            c.color->resolvedComponents(UITraitCollection::traitCollectionWithDisplayScale(2)),
            c.lightValue);
    }
}

// CGColor() and getRed:green:blue:alpha: resolve with the thread's current traits; that is what
// makes a layer colour taken inside traitCollectionDidChange: match the new appearance.
TEST(UIColorDynamic, CGColorFollowsTheCurrentTraitCollection) {
    UIColor* label = UIColor::labelColor();
    expectColor(label->CGColor(), {0, 0, 0, 1});
    {
        CurrentTraits scope(dark());
        expectColor(label->CGColor(), {1, 1, 1, 1});
        CGFloat r = -1, g = -1, b = -1, a = -1;
        EXPECT_TRUE(label->getRed_green_blue_alpha(&r, &g, &b, &a));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(a, 1);
        EXPECT_TRUE(label->getRed_green_blue_alpha(nullptr, nullptr, nullptr, &a));
    }
    expectColor(label->CGColor(), {0, 0, 0, 1});
}

TEST(UIColorDynamic, CurrentTraitCollectionIsPerThread) {
    CurrentTraits scope(dark());
    UIUserInterfaceStyle seenElsewhere = UIUserInterfaceStyleUnspecified;
    std::thread other(
        [&] { seenElsewhere = UITraitCollection::currentTraitCollection()->userInterfaceStyle(); });
    other.join();
    EXPECT_EQ(seenElsewhere, UIUserInterfaceStyleLight);
    EXPECT_EQ(UITraitCollection::currentTraitCollection()->userInterfaceStyle(),
              UIUserInterfaceStyleDark);
}

TEST(UIColorDynamic, ProviderAlphaComponentAndResolution) {
    std::vector<UIUserInterfaceStyle> asked;
    Ref<UIColor> accent = UIColor::colorWithDynamicProvider([&](UITraitCollection* t) {
        asked.push_back(t->userInterfaceStyle());
        return t->userInterfaceStyle() == UIUserInterfaceStyleDark
                   ? UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0, 1)
                   : UIColor::colorWithRed_green_blue_alpha(0, 0.5, 1, 1);
    });
    ASSERT_TRUE(accent);
    EXPECT_TRUE(accent->isDynamic());

    Ref<UIColor> faded = accent->colorWithAlphaComponent(0.4);
    EXPECT_TRUE(faded->isDynamic());
    expectColor(faded->resolvedComponents(light()), {0, 0.5, 1, 0.4});
    expectColor(faded->resolvedComponents(dark()), {1, 0.5, 0, 0.4});

    Ref<UIColor> fixed = accent->resolvedColorWithTraitCollection(dark());
    EXPECT_FALSE(fixed->isDynamic());
    EXPECT_TRUE(fixed->isEqual(UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0, 1)));
    EXPECT_EQ(asked,
              (std::vector<UIUserInterfaceStyle>{
                  UIUserInterfaceStyleLight, UIUserInterfaceStyleDark, UIUserInterfaceStyleDark}));

    // A provider may hand back a plain pointer to a colour that lives on, as a block would.
    const std::function<UIColor*(UITraitCollection*)> plain = [](UITraitCollection* t) {
        return t->userInterfaceStyle() == UIUserInterfaceStyleDark ? UIColor::whiteColor()
                                                                   : UIColor::blackColor();
    };
    Ref<UIColor> fromPlain = UIColor::colorWithDynamicProvider(plain);
    expectColor(fromPlain->resolvedComponents(dark()), {1, 1, 1, 1});
    expectColor(fromPlain->resolvedComponents(light()), {0, 0, 0, 1});

    // Components are clamped, and a provider answering nil resolves as clear.
    expectColor(UIColor::colorWithRed_green_blue_alpha(2, -1, 0.5, 7)->CGColor(), {1, 0, 0.5, 1});
    Ref<UIColor> nothing =
        UIColor::colorWithDynamicProvider([](UITraitCollection*) { return Ref<UIColor>(); });
    expectColor(nothing->resolvedComponents(light()), {0, 0, 0, 0});
    EXPECT_FALSE(UIColor::colorWithDynamicProvider(nullptr));
}

// ---- traitCollectionDidChange:

struct TraitCall {
    UIUserInterfaceStyle previous;
    UIUserInterfaceStyle current;    // UITraitCollection::currentTraitCollection() in the call
    UIUserInterfaceStyle viewTraits; // the view's traitCollection() in the call
};

class TraitProbeView : public UIView {
    OBJC_CLASS(TraitProbeView, UIView)
    void traitCollectionDidChange(UITraitCollection* previous) override {
        calls.push_back(
            {previous ? previous->userInterfaceStyle() : UIUserInterfaceStyleUnspecified,
             UITraitCollection::currentTraitCollection()->userInterfaceStyle(),
             traitCollection()->userInterfaceStyle()});
        // What a view does here: take a layer colour for the new appearance.
        borderColor = UIColor::labelColor()->CGColor();
    }
    std::vector<TraitCall> calls;
    CGColor borderColor{};
};

std::vector<TraitCall> gHookCalls;
IMP gOriginalTraitChange = nullptr;

void traitChangeHook(id self, SEL sel, UITraitCollection* previous) {
    gHookCalls.push_back(
        {previous ? previous->userInterfaceStyle() : UIUserInterfaceStyleUnspecified,
         UITraitCollection::currentTraitCollection()->userInterfaceStyle(),
         static_cast<UIView*>(self)->traitCollection()->userInterfaceStyle()});
    objc::callIMP<void>(gOriginalTraitChange, self, sel, previous);
}

} // namespace

OBJC_IMPLEMENT(TraitProbeView)

namespace {

// Switching the window to dark reaches every view through objc_msgSend, so a hook sees it, with
// the view's new traits current during the call; the original still runs after the hook.
TEST(UIViewTraits, StyleChangeReachesAHookWithCurrentTraitsSet) {
    // Hooked once per process: a second hook would take the first as its original and call
    // itself (--gtest_repeat).
    static const bool hooked = [] {
        MSHookMessageEx(TraitProbeView::objcClass(), sel_registerName("traitCollectionDidChange:"),
                        objc::imp(&traitChangeHook), &gOriginalTraitChange);
        return gOriginalTraitChange != nullptr;
    }();
    ASSERT_TRUE(hooked);

    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<UIView> container = UIView::alloc()->init();
    Ref<TraitProbeView> probe = TraitProbeView::alloc()->init();
    window->addSubview(container);
    container->addSubview(probe);
    EXPECT_TRUE(probe->calls.empty()) << "joining a light window changes nothing";
    gHookCalls.clear();

    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    ASSERT_EQ(gHookCalls.size(), 1u);
    EXPECT_EQ(gHookCalls[0].previous, UIUserInterfaceStyleLight);
    EXPECT_EQ(gHookCalls[0].current, UIUserInterfaceStyleDark);
    EXPECT_EQ(gHookCalls[0].viewTraits, UIUserInterfaceStyleDark);
    ASSERT_EQ(probe->calls.size(), 1u);
    EXPECT_EQ(probe->calls[0].current, UIUserInterfaceStyleDark);
    expectColor(probe->borderColor, {1, 1, 1, 1});
    // Outside the call the thread's traits are back to what they were.
    EXPECT_EQ(UITraitCollection::currentTraitCollection()->userInterfaceStyle(),
              UIUserInterfaceStyleLight);

    // The same style again sends nothing; back to light sends one more.
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    EXPECT_EQ(probe->calls.size(), 1u);
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
    ASSERT_EQ(probe->calls.size(), 2u);
    EXPECT_EQ(probe->calls[1].previous, UIUserInterfaceStyleDark);
    expectColor(probe->borderColor, {0, 0, 0, 1});
}

// A view with its own override keeps it whatever its window says; moving a view into a dark
// tree tells it too.
TEST(UIViewTraits, OverridesAndMovesBetweenTrees) {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<TraitProbeView> pinned = TraitProbeView::alloc()->init();
    Ref<TraitProbeView> child = TraitProbeView::alloc()->init();
    pinned->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
    window->addSubview(pinned);
    pinned->addSubview(child);
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    EXPECT_TRUE(pinned->calls.empty());
    EXPECT_TRUE(child->calls.empty());
    EXPECT_EQ(child->traitCollection()->userInterfaceStyle(), UIUserInterfaceStyleLight);

    Ref<TraitProbeView> newcomer = TraitProbeView::alloc()->init();
    window->addSubview(newcomer);
    ASSERT_EQ(newcomer->calls.size(), 1u);
    EXPECT_EQ(newcomer->calls[0].current, UIUserInterfaceStyleDark);
    newcomer->removeFromSuperview();
    ASSERT_EQ(newcomer->calls.size(), 2u);
    EXPECT_EQ(newcomer->traitCollection()->userInterfaceStyle(), UIUserInterfaceStyleLight);
}

// Sheets are seen at the elevated level: in dark mode the system's backgrounds lighten a step
// there (the device's published elevated values); light mode and the other colours stay.
TEST(UIColorSystem, ElevatedDarkValues) {
    struct Case {
        const char* name;
        UIColor* color;
        CGColor darkBase;
        CGColor darkElevated;
    };
    const Case cases[] = {
        {"systemBackground", UIColor::systemBackgroundColor(), rgb(0, 0, 0, 1), rgb(28, 28, 30, 1)},
        {"secondarySystemBackground", UIColor::secondarySystemBackgroundColor(), rgb(28, 28, 30, 1),
         rgb(44, 44, 46, 1)},
        {"tertiarySystemBackground", UIColor::tertiarySystemBackgroundColor(), rgb(44, 44, 46, 1),
         rgb(58, 58, 60, 1)},
        {"systemGroupedBackground", UIColor::systemGroupedBackgroundColor(), rgb(0, 0, 0, 1),
         rgb(28, 28, 30, 1)},
        {"secondarySystemGroupedBackground", UIColor::secondarySystemGroupedBackgroundColor(),
         rgb(28, 28, 30, 1), rgb(44, 44, 46, 1)},
        {"label (no elevated value)", UIColor::labelColor(), {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    auto traits = [](UIUserInterfaceStyle style, UIUserInterfaceLevel level) {
        return UITraitCollection::
            traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(style, level, 3);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(
            c.color->resolvedComponents(traits(UIUserInterfaceStyleDark, UIUserInterfaceLevelBase)),
            c.darkBase);
        expectColor(c.color->resolvedComponents(
                        traits(UIUserInterfaceStyleDark, UIUserInterfaceLevelUnspecified)),
                    c.darkBase);
        expectColor(c.color->resolvedComponents(
                        traits(UIUserInterfaceStyleDark, UIUserInterfaceLevelElevated)),
                    c.darkElevated);
        expectColor(c.color->resolvedComponents(
                        traits(UIUserInterfaceStyleLight, UIUserInterfaceLevelElevated)),
                    c.color->resolvedComponents(light()));
    }
}

// A level set on a view reaches its subtree and views added later, and a change is announced
// as a change of colour appearance.
TEST(UIViewTraits, ElevatedLevelReachesTheSubtree) {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<TraitProbeView> sheet = TraitProbeView::alloc()->init();
    Ref<TraitProbeView> content = TraitProbeView::alloc()->init();
    window->addSubview(sheet);
    sheet->addSubview(content);
    EXPECT_NE(content->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);
    const size_t before = content->calls.size();
    sheet->setOverrideUserInterfaceLevel(UIUserInterfaceLevelElevated);
    EXPECT_EQ(content->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);
    EXPECT_EQ(content->calls.size(), before + 1);
    EXPECT_NE(window->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);

    Ref<TraitProbeView> late = TraitProbeView::alloc()->init();
    content->addSubview(late);
    EXPECT_EQ(late->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);
    late->removeFromSuperview();
    EXPECT_NE(late->traitCollection()->userInterfaceLevel(), UIUserInterfaceLevelElevated);

    Ref<UITraitCollection> base =
        UITraitCollection::traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
            UIUserInterfaceStyleDark, UIUserInterfaceLevelBase, 3);
    Ref<UITraitCollection> elevated =
        UITraitCollection::traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
            UIUserInterfaceStyleDark, UIUserInterfaceLevelElevated, 3);
    EXPECT_TRUE(base->hasDifferentColorAppearanceComparedToTraitCollection(elevated));
    EXPECT_FALSE(base->isEqual(elevated));
}

} // namespace
