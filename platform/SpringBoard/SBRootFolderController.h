// SBRootFolderController: the view controller of the home screen's root folder. Its view is the
// SBRootFolderView, built from the icon layout (SBIconState) when the view is first asked for.
//
// Reached by name: "contentView" (the SBRootFolderView, as an object) and the appearance methods
// (UIViewController's four), which SpringBoard sends through objc_msgSend whenever the home
// screen appears or goes away. This class implements "viewWillAppear:" and "viewDidDisappear:"
// itself, so a hook on the class replaces SpringBoard's own: the root folder view is hidden until
// the home screen first appears, and again while an application is open.
//
// Adding or removing a page rewrites the layout file, then the root folder view shows the new
// pages and lays out its page control. Main thread only.
#pragma once

#include <SpringBoard/SBIconState.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBRootFolderView.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <functional>
#include <string>

class SBRootFolderController : public UIViewController {
    OBJC_CLASS_WITH_INIT(SBRootFolderController, UIViewController)

public:
    // Reads the layout from the device path `iconStatePath` (a missing or damaged file gives the
    // default layout).
    SBRootFolderController* initWithIconStatePath(const std::string& iconStatePath);
    SBRootFolderController* init() { return initWithIconStatePath(SBIconState::kDefaultPath); }

    // Registered as "contentView". Loads the view when needed; never nil.
    SBRootFolderView* contentView();

    const SBIconState& iconState() const { return _iconState; }
    // Append an empty page or remove the last one (never the only one) and save the layout.
    // False when nothing changed, with one line saying why in `error` (may be null): the limit
    // was reached, or the file could not be saved (the change is then undone, so what is shown
    // is what the next start shows).
    bool addPage(std::string* error = nullptr);
    bool removePage(std::string* error = nullptr);

    // What a tap on an application's icon does: set by the host.
    using LaunchHandler = std::function<void(const std::string& bundleIdentifier)>;
    void setLaunchHandler(LaunchHandler handler) { _launchHandler = std::move(handler); }
    // Registered as "iconTapped:", the action an icon sends up the responder chain when tapped:
    // hands its bundle identifier to the launch handler (nothing without one).
    void iconTapped(SBIconView* icon);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void showIconState();

    SBIconState _iconState;
    Ref<SBRootFolderView> _rootFolderView;
    LaunchHandler _launchHandler;
};
