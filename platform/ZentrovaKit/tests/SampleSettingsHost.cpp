// A host process for the framework's end-to-end tests: a window showing a sample home screen
// subclass, driven through the control channel. Its entry points do what a pane's do: the
// tutorial entry plays a light haptic and presents the framework's tutorial, the config entry
// presents a list screen under a header bar whose "xmark" button closes it. Besides the common
// commands it answers
//   {"cmd":"entry-calls"} -> {"ok":true,"presentTutorialVC":N,"pushPrefsVC":M,"dismissVC":K}
// with how often the framework delivered each of them.
#include "screen_fixtures.h"

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVHeaderView.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVTutorialViewController.h>
#include <ZentrovaKit/ZVUtilities.h>
#include <objc/message.h>

#include <iostream>

namespace {

Ref<SampleListViewController> makeList() {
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
    return list;
}

} // namespace

int main() {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    home->view();
    home->updateWithPrefsConfig(zvtest::sampleConfig().get());
    Weak<SampleHomeViewController> weakHome(home.get());
    Ref<SampleListViewController> lastList;
    home->onTutorial = [weakHome] {
        ZVUtilities::sharedInstance()->haptic(0);
        Ref<ZVTutorialViewController> tutorial =
            ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(
                "Sample", "A walk through tutorial how to use Sample",
                {ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kShortPage, "timer"),
                 ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kLongPage,
                                                                   "1.square.fill")});
        if (Ref<SampleHomeViewController> self = weakHome.lock())
            self->presentViewController_animated_completion(tutorial.get(), true, nullptr);
    };
    home->onPrefs = [weakHome, &lastList] {
        lastList = makeList();
        if (Ref<SampleHomeViewController> self = weakHome.lock())
            self->presentViewController_animated_completion(lastList.get(), true, nullptr);
    };
    window->setRootViewController(home.get());
    window->makeKeyAndVisible();

    HostRunLoop loop(window.get());
    ControlChannel channel(loop);
    channel.registerCommand("entry-calls", [&home, &lastList](const nlohmann::json&) {
        return nlohmann::json{{"presentTutorialVC", home->tutorialCalls},
                              {"pushPrefsVC", home->prefsCalls},
                              {"dismissVC", lastList ? lastList->dismissCalls : 0}};
    });
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return loop.run(std::cin, std::cout, channel);
}
