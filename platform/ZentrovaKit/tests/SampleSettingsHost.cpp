// A host process for the framework's end-to-end tests: a window showing a sample home screen
// subclass, driven through the control channel. Its tutorial entry point shows the framework's
// tutorial in the window. Besides the common commands it answers
//   {"cmd":"entry-calls"} -> {"ok":true,"presentTutorialVC":N,"pushPrefsVC":M}
// with how often the framework sent each entry point to the subclass.
#include "screen_fixtures.h"

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/RendererScreenshots.h>
#include <ZentrovaKit/ZVTutorialViewController.h>

#include <iostream>

int main() {
    Ref<UIWindow> window = UIWindow::alloc()->init();
    Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
    home->view();
    home->updateWithPrefsConfig(zvtest::sampleConfig().get());
    Weak<UIWindow> weakWindow(window.get());
    home->onTutorial = [weakWindow] {
        Ref<ZVTutorialViewController> tutorial =
            ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(
                "Sample", "A walk through tutorial how to use Sample",
                {ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kShortPage, "timer"),
                 ZVTutorialData::alloc()->initWithDescription_icon(zvtest::kLongPage,
                                                                   "1.square.fill")});
        if (Ref<UIWindow> w = weakWindow.lock()) w->setRootViewController(tutorial.get());
    };
    window->setRootViewController(home.get());
    window->makeKeyAndVisible();

    HostRunLoop loop(window.get());
    ControlChannel channel(loop);
    channel.registerCommand("entry-calls", [&home](const nlohmann::json&) {
        return nlohmann::json{{"presentTutorialVC", home->tutorialCalls},
                              {"pushPrefsVC", home->prefsCalls}};
    });
    channel.setScreenshotWriter(RendererScreenshots::writer());
    return loop.run(std::cin, std::cout, channel);
}
