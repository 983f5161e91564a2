/*
 * Checks when a view controller loads its view, in what order its appearance callbacks run, and
 * that those callbacks can be hooked or sent by selector. The overridden callbacks append strings
 * to one shared log; a test clears the log, drives a controller directly or through a window, and
 * compares the log with the expected sequence. The runtime implementations sit at file scope
 * between two anonymous namespace blocks, ahead of the tests that allocate the classes or look
 * them up by name.
 */
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <substrate/substrate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lives for the whole process, so a test clears it before the calls it wants to observe; entries
// of an earlier test would otherwise come first in the comparison.
std::vector<std::string> gEvents;

class LifecycleController : public UIViewController {
    OBJC_CLASS(LifecycleController, UIViewController)
    void loadView() override {
        gEvents.push_back("loadView");
        Ref<UIView> v = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
        // The tag marks this view as the one made here: viewDidLoad and the test that creates the
        // class by name both look for 7.
        v->setTag(7);
        setView(v);
    }
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        // Calls view() while the load is still finishing. The view set in loadView must already
        // count as loaded at this point, or the call would start the load again.
        gEvents.push_back(view()->tag() == 7 ? "viewDidLoad(own view)" : "viewDidLoad(?)");
    }
    void viewWillAppear(bool animated) override {
        // Records the flag, which the other three appearance callbacks drop, so the log shows
        // whether the animated argument arrived.
        gEvents.push_back(animated ? "viewWillAppear(YES)" : "viewWillAppear(NO)");
    }
    void viewDidAppear(bool) override { gEvents.push_back("viewDidAppear"); }
    void viewWillDisappear(bool) override { gEvents.push_back("viewWillDisappear"); }
    void viewDidDisappear(bool) override { gEvents.push_back("viewDidDisappear"); }
};

// Hooked in one test only: hooks are never removed.
class HookedController : public UIViewController {
    OBJC_CLASS(HookedController, UIViewController)
    void viewWillAppear(bool animated) override {
        gEvents.push_back(std::string("original(") + (animated ? "YES" : "NO") + ")");
    }
};

class PlainController : public UIViewController {
    OBJC_CLASS(PlainController, UIViewController)
};

// Filled in when the hook is installed. The hook calls through it, so it must be set before a
// HookedController receives viewWillAppear:.
IMP gOriginalWillAppear = nullptr;

// Has the shape of a method implementation: receiver, selector, then the argument. It logs before
// forwarding, so "hook:" comes ahead of "original(...)" for the same message.
void willAppearHook(id self, SEL sel, bool animated) {
    gEvents.push_back(std::string("hook:") + self->className());
    objc::callIMP<void>(gOriginalWillAppear, self, sel, animated);
}

} // namespace

OBJC_IMPLEMENT(LifecycleController)
OBJC_IMPLEMENT(HookedController)
OBJC_IMPLEMENT(PlainController)

namespace {

using Events = std::vector<std::string>;

// isViewLoaded and viewIfLoaded only ask, which the empty log after them proves. The first view()
// runs loadView and then viewDidLoad; the later view() and loadViewIfNeeded calls add nothing.
TEST(UIViewControllerLifecycle, ViewLoadsOnceOnFirstUse) {
    gEvents.clear();
    Ref<LifecycleController> vc = LifecycleController::alloc()->init();
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_EQ(vc->viewIfLoaded(), nullptr);
    EXPECT_TRUE(gEvents.empty());
    UIView* v = vc->view();
    EXPECT_TRUE(vc->isViewLoaded());
    EXPECT_EQ(vc->view(), v);
    vc->loadViewIfNeeded();
    EXPECT_EQ(gEvents, (Events{"loadView", "viewDidLoad(own view)"}));
    EXPECT_EQ(v->nextResponder(), vc.get());
}

// PlainController overrides nothing, so this is the base class's own view: screen-sized at first,
// then fitted to the window that takes it.
TEST(UIViewControllerLifecycle, DefaultViewFillsTheScreenAndResizes) {
    Ref<PlainController> vc = PlainController::alloc()->init();
    EXPECT_EQ(vc->view()->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(vc->view()->autoresizingMask(),
              UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 300, 500));
    EXPECT_TRUE(window->isHidden());
    // The view is installed and resized to 300x500 although the window is still hidden; being in
    // the window and having appeared are separate states.
    window->setRootViewController(vc);
    EXPECT_EQ(vc->view()->superview(), window.get());
    EXPECT_EQ(vc->view()->frame(), CGRectMake(0, 0, 300, 500));
    // The flexible mask carries the change through: 20 points wider and 20 shorter, with the
    // margins staying at 0.
    window->setFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(vc->view()->frame(), CGRectMake(0, 0, 320, 480));
}

// Appearance goes through objc_msgSend: a hook on viewWillAppear: sees the window's call, the
// original still runs, and the pair comes once however often the window is shown.
TEST(UIViewControllerLifecycle, ViewWillAppearReachesAHook) {
    // Hooked once per process: a second hook would take the first as its original and call
    // itself (--gtest_repeat).
    static const bool hooked = [] {
        // The last argument receives the implementation being replaced. A non-null value there is
        // what the test takes as proof that the hook went in.
        MSHookMessageEx(HookedController::objcClass(), sel_registerName("viewWillAppear:"),
                        objc::imp(&willAppearHook), &gOriginalWillAppear);
        return gOriginalWillAppear != nullptr;
    }();
    // Stops the test here on failure, because the hook would otherwise call through a null
    // pointer.
    ASSERT_TRUE(hooked);
    gEvents.clear();
    Ref<HookedController> vc = HookedController::alloc()->init();
    Ref<UIWindow> window = UIWindow::alloc()->init();
    window->setRootViewController(vc);
    EXPECT_TRUE(gEvents.empty()) << "a hidden window shows nothing";
    window->makeKeyAndVisible();
    EXPECT_EQ(gEvents, (Events{"hook:HookedController", "original(NO)"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(UIWindow::keyWindow(), window.get());
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(vc->isAppeared());
    // The controller has already appeared, so neither showing the window again nor beginning
    // another appearance sends a second viewWillAppear:.
    window->makeKeyAndVisible();
    vc->beginAppearanceTransition_animated(true, true);
    EXPECT_EQ(gEvents.size(), 2u);

    // Dispatch by name, as SpringBoard does, reaches the hook as well.
    objc_msgSend<void>(vc.get(), sel_registerName("viewWillAppear:"), true);
    // One message adds two entries, the hook's and the original's, which takes the count from 2 to
    // 4.
    EXPECT_EQ(gEvents.back(), "original(YES)");
    EXPECT_EQ(gEvents.size(), 4u);
}

TEST(UIViewControllerLifecycle, AppearanceOrderAndReplacement) {
    gEvents.clear();
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<LifecycleController> first = LifecycleController::alloc()->init();
    window->setRootViewController(first);
    window->makeKeyAndVisible();
    EXPECT_EQ(gEvents,
              (Events{"loadView", "viewDidLoad(own view)", "viewWillAppear(NO)", "viewDidAppear"}));
    gEvents.clear();
    Ref<LifecycleController> second = LifecycleController::alloc()->init();
    // The window is visible, so the swap happens at once: the old controller disappears completely
    // before the new one even loads its view.
    window->setRootViewController(second);
    EXPECT_EQ(gEvents, (Events{"viewWillDisappear", "viewDidDisappear", "loadView",
                               "viewDidLoad(own view)", "viewWillAppear(NO)", "viewDidAppear"}));
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), window.get());

    // Children follow their parent's appearance.
    gEvents.clear();
    Ref<LifecycleController> child = LifecycleController::alloc()->init();
    // Adding a child does not load its view. The log after the parent's disappearance has no
    // loadView entry either.
    second->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), second.get());
    second->beginAppearanceTransition_animated(false, true);
    second->endAppearanceTransition();
    EXPECT_EQ(gEvents, (Events{"viewWillDisappear", "viewDidDisappear"}))
        << "a child that never appeared does not disappear";
    gEvents.clear();
    // The child has no view yet, so its load falls between the parent's viewWillAppear and its
    // own. The two viewDidAppear entries are identical strings, so their order between parent and
    // child is not checked.
    second->beginAppearanceTransition_animated(true, true);
    second->endAppearanceTransition();
    EXPECT_EQ(gEvents, (Events{"viewWillAppear(YES)", "loadView", "viewDidLoad(own view)",
                               "viewWillAppear(YES)", "viewDidAppear", "viewDidAppear"}));
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(second->childViewControllers().empty());
}

// A class created by name, as the Settings app makes a bundle's principal class.
TEST(UIViewControllerLifecycle, CreatedByNameAndInitialisedThroughTheRuntime) {
    Class cls = objc_getClass("LifecycleController");
    ASSERT_NE(cls, nullptr);
    // The instance is allocated but not yet initialised, with no extra bytes. Adopting it makes
    // this Ref its owner, while the pointer that init returns below is a plain one to the same
    // object.
    Ref<NSObject> made = Ref<NSObject>::adopt(class_createInstance(cls, 0));
    ASSERT_TRUE(made);
    id initialised = objc_msgSend<id>(made.get(), sel_registerName("init"));
    EXPECT_EQ(initialised, made.get());
    // Must hold before the static_cast below, which checks nothing at run time.
    ASSERT_TRUE(made->isKindOfClass(UIViewController::objcClass()));
    gEvents.clear();
    EXPECT_EQ(static_cast<UIViewController*>(initialised)->view()->tag(), 7);
    EXPECT_EQ(gEvents.front(), "loadView");
}

} // namespace
