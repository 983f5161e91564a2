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
// pages and lays out its page control.
//
// Edit mode. A long press on an icon (UIContextMenuInteraction, delegate this controller) opens
// its menu, "Edit Home Screen" and "Remove App"; the finger lifting then opens nothing. Choosing
// "Edit Home Screen", moving the finger that holds the menu open, or a long press on empty space
// starts edit mode: icons jiggle and show their minus badges, and "Done" shows at the top right
// in the place of the status bar, which is hidden meanwhile.
// In edit mode a page's icon follows the finger (a pan on it, or the press that started it); held
// kEdgeWidth from a side for kEdgeDwellSeconds, the pages turn; at the last page's right edge a
// new empty page is made and turned to, unless the last page is empty already. Dropped, the icon
// takes the slot nearest the finger on the page shown (SBIconGridLayout::slotNearest); the icons
// after it move up one, and a page that overflows pushes its last icon to the next page. "Done",
// Home or a tap on empty space ends edit mode: pages left empty go away (one page always stays)
// and the layout is saved. The dock's icons stay where they are.
#pragma once

#include <SpringBoard/SBIconState.h>
#include <SpringBoard/SBIconView.h>
#include <SpringBoard/SBRootFolderView.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <functional>
#include <optional>
#include <string>

class CADisplayLink;
class UIContextMenuConfiguration;
class UIContextMenuInteraction;
class UILongPressGestureRecognizer;
class UIPanGestureRecognizer;
class UITapGestureRecognizer;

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

    static constexpr CGFloat kEdgeWidth = 24;
    static constexpr double kEdgeDwellSeconds = 0.6;

    bool isEditing() const { return _editing; }
    void beginEditing();
    // Saves the layout; false, with the reason in `error` (may be null), when it cannot be written
    // (edit mode ends all the same, and what is shown stays what was arranged).
    bool endEditing(std::string* error = nullptr);
    // The "Done" button while editing, else nil.
    UIButton* doneButton() const { return _doneButton.get(); }
    // The icon being dragged, floating over the pages, or nil.
    UIView* draggedIconView() const { return _drag ? _drag->view.get() : nullptr; }

    // Registered as "contextMenuInteraction:configurationForMenuAtLocation:": an icon's menu,
    // none while editing.
    Ref<UIContextMenuConfiguration>
    contextMenuInteraction_configurationForMenuAtLocation(UIContextMenuInteraction* interaction,
                                                          CGPoint location);
    // Registered as "iconPressed:", "iconDragged:", "emptySpacePressed:", "emptySpaceTapped:"
    // and "doneTapped:".
    void iconPressed(UILongPressGestureRecognizer* press);
    void iconDragged(UIPanGestureRecognizer* pan);
    void emptySpacePressed(UILongPressGestureRecognizer* press);
    void emptySpaceTapped(UITapGestureRecognizer* tap);
    void doneTapped(UIButton* button);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    struct Drag {
        Ref<SBIconView> view;
        std::string bundleIdentifier;
        size_t page = 0, index = 0;
        // Where the finger is, in the root folder view; since when it has been at a side edge
        // (-1: not there) and which (-1 left, 1 right).
        CGPoint point;
        double edgeSince = -1;
        int edge = 0;
        Ref<CADisplayLink> clock;
    };

    void showIconState();
    // Each icon of the pages gets its menu and its drag; all follow edit mode.
    void prepareIcons();
    SBIconView* iconAt(CGPoint rootPoint) const;
    SBIconView* pageIcon(size_t page, size_t index) const;
    void startDrag(SBIconView* icon, CGPoint rootPoint);
    void moveDrag(CGPoint rootPoint);
    void dropDrag(CGPoint rootPoint);
    // The finger lifted, or the system took it (`state` ended or cancelled): a drag in progress
    // drops where it is.
    void dropDragIfEnded(UIGestureRecognizerState state, CGPoint rootPoint);
    void watchEdge();
    void removeIcon(const std::string& bundleIdentifier);

    SBIconState _iconState;
    Ref<SBRootFolderView> _rootFolderView;
    LaunchHandler _launchHandler;
    bool _editing = false;
    Ref<UIButton> _doneButton;
    Ref<UILongPressGestureRecognizer> _emptySpacePress;
    Ref<UITapGestureRecognizer> _emptySpaceTap;
    std::optional<Drag> _drag;
    // Where the press that opened an icon's menu went down, in the root folder view.
    CGPoint _pressStart;
};
