// A settings bundle's executable for the framework's end-to-end tests: its principal class,
// ZVSamplePaneController, is a home screen subclass whose entry points do what a pane's do. The
// tutorial entry plays a light haptic and presents the framework's tutorial; the config entry
// presents a list screen under a header bar whose "xmark" button closes it.
#include "screen_fixtures.h"

#include <UIKit/UIColor.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVHeaderView.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVPrefsHomeViewController.h>
#include <ZentrovaKit/ZVTutorialViewController.h>
#include <ZentrovaKit/ZVUtilities.h>
#include <objc/message.h>

class ZVSamplePaneController : public ZVPrefsHomeViewController {
    OBJC_CLASS(ZVSamplePaneController, ZVPrefsHomeViewController)

public:
    void viewDidLoad() override {
        ZVPrefsHomeViewController::viewDidLoad();
        updateWithPrefsConfig(zvtest::sampleConfig().get());
        Ref<UIView> toggle = UIView::alloc()->init();
        toggle->setBackgroundColor(UIColor::systemGreenColor());
        toggleContainerView()->addSubview(toggle.get());
        ZVLayout(toggle.get()).fill();
    }

    void presentTutorialVC() {
        ZVUtilities::sharedInstance()->haptic(0);
        Ref<ZVTutorialViewController> tutorial =
            ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(
                "Sample", "A walk through tutorial how to use Sample",
                {ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kShortPage, "timer"),
                 ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kLongPage,
                                                                   "1.square.fill")});
        presentViewController_animated_completion(tutorial.get(), true, nullptr);
    }

    void pushPrefsVC() {
        Ref<SampleListViewController> list = SampleListViewController::alloc()->init();
        UIView* root = list->view();
        root->setBackgroundColor(ZVColours::primaryColour().get());
        Ref<ZVHeaderView> header =
            ZVHeaderView::alloc()->initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
                "Items", ZVColours::zentrovaAccentColour().get(), "xmark", SELECTOR("dismissVC"),
                "checkmark", SELECTOR("applyChanges"));
        header->rightButton()->setAlpha(0);
        root->addSubview(header.get());
        ZVLayout(header.get()).size({root->frame().size.width, 65});
        ZVLayout(header.get()).x(root->centerXAnchor());
        ZVLayout(header.get()).top_padding(root->topAnchor(), 0);
        presentViewController_animated_completion(list.get(), true, nullptr);
    }
};

OBJC_IMPLEMENT_WITH_METHODS(ZVSamplePaneController)

void ZVSamplePaneController::objcMethods(Class cls) {
    objc::addMethod<&ZVSamplePaneController::presentTutorialVC>(cls, "presentTutorialVC");
    objc::addMethod<&ZVSamplePaneController::pushPrefsVC>(cls, "pushPrefsVC");
}
