// SpringBoardHost: the home-screen process put together: its window, the root folder controller
// and the commands it adds to the control channel.
//
// main() builds it (after registerClasses), lets the loader inject, then calls launch() and runs
// the loop. Appearance reaches the root folder controller through objc_msgSend (UIKit's
// appearance transitions), so hooks see it: viewWillAppear:, a layout pass, then viewDidAppear:
// when the home screen appears (at launch, as the window becomes visible, and on each return
// from an application); viewWillDisappear: then viewDidDisappear: when an application opens.
//
// Commands (ControlChannel.h for the common ones):
//   {"cmd":"page","index":K}  scrolls to page K at once    -> {"ok":true,"page":K}
//   {"cmd":"add-page"}        appends an empty page        -> {"ok":true,"pages":N}
//   {"cmd":"remove-page"}     removes the last page, never the only one -> {"ok":true,"pages":N}
//   {"cmd":"open-app"[,"bundle":B]} an application covers the home screen: a plain screen with
//                             its name (SBApplicationCatalog) when B is given -> {"ok":true}
//   {"cmd":"home"}            back to the home screen      -> {"ok":true}
// "open-app" while an application is open only changes the name shown; "home" on the home screen
// changes nothing.
//
// {"cmd":"rotate",...} (ControlChannel.h) turns the home screen on tablets and on phones of
// kWidestPhoneWidth or more; the page shown stays shown.
//
// A tap on an icon opens its application: in a device session (DeviceSessionLink) by asking the
// session, which starts the application's host and sends "open-app" back; alone, at once, as
// "open-app" does. In safe mode (started with nothing injected) a banner says so over the home
// screen. Main thread only.
#pragma once

#include <SpringBoard/SBIconState.h>
#include <SpringBoard/SBRootFolderController.h>
#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

#include <string>

class ControlChannel;
class HostRunLoop;

class SpringBoardHost {
public:
    static constexpr const char* kBundleIdentifier = "com.apple.springboard";
    static constexpr const char* kExecutableName = "SpringBoard";
    // Phones this wide or wider turn their home screen, as tablets do.
    static constexpr CGFloat kWidestPhoneWidth = 430;

    // Registers every SpringBoard class with the runtime, so objc_getClass finds them. May run
    // more than once.
    static void registerClasses();

    // The window fills the main screen; its root view controller is a root folder controller
    // reading the layout at `iconStatePath`. Nothing is shown until launch().
    explicit SpringBoardHost(const std::string& iconStatePath = SBIconState::kDefaultPath);
    SpringBoardHost(const SpringBoardHost&) = delete;
    SpringBoardHost& operator=(const SpringBoardHost&) = delete;

    UIWindow* window() const { return _window.get(); }
    SBRootFolderController* rootFolderController() const { return _controller.get(); }
    SBRootFolderView* rootFolderView() const { return _controller->contentView(); }

    // Makes the window visible and key, which lays it out and shows the home screen.
    void launch();
    // An application opens by zooming from its icon (the one on the page shown or in the dock;
    // the screen's middle when neither shows it) over kZoomSeconds of the clock, over the system
    // wallpaper: the home screen goes at once, as its appearance methods say. It closes by
    // shrinking back into the icon and fading, over the home screen, which is back at once.
    static constexpr double kZoomSeconds = 0.4;

    // The home screen appears or goes away; nothing when it already has.
    void showHomeScreen();
    // `bundleIdentifier` empty: no name on the application's screen.
    void openApplication(const std::string& bundleIdentifier = {});
    // The window frame of the square of the icon that opens `bundleIdentifier` (see above).
    CGRect zoomFrameFor(const std::string& bundleIdentifier) const;
    bool isHomeScreenShown() const { return _controller->isAppeared(); }
    // The plain screen of an open application, or nil on the home screen.
    UIView* applicationScreen() const { return _applicationScreen.get(); }

    static constexpr const char* kSafeModeText =
        "Safe Mode: tweaks are off until the next respring";
    // Shows the safe-mode banner (once), under the status bar and above the first row of icons.
    // When `library` (a device path) is given, a second line names its file as the one that was
    // loading when `hostName` died ("Crash.dylib was loading when SpringBoard died").
    void showSafeModeBanner(const std::string& library = {}, const std::string& hostName = {});
    // The banner's second line for `library` and `hostName`; empty without a library.
    static std::string safeModeCause(const std::string& library, const std::string& hostName);
    UIView* safeModeBanner() const { return _safeModeBanner.get(); }

    void registerCommands(ControlChannel& channel);
    // From now on, at each midnight of the device's clock on `loop`'s timers, the icons showing
    // the date turn to the new day (SBRootFolderView::significantTimeChanged). `loop` must not
    // outlive this host.
    void watchDayChanges(HostRunLoop& loop);

private:
    Ref<UIWindow> _window;
    Ref<SBRootFolderController> _controller;
    Ref<UIView> _applicationScreen;
    std::string _applicationBundle;
    Ref<UIView> _safeModeBanner;
};
