// UIContextMenuInteraction: the menu that a long press opens on a view, as the device shows it.
//
// Added to a view (UIView::addInteraction) it puts a long-press recogniser on that view
// (kPressDuration of the clock, see UILongPressGestureRecognizer.h); taken off, it removes it.
// When a press is held long enough the delegate (weak) is asked through objc_msgSend:
//   "contextMenuInteraction:configurationForMenuAtLocation:"
//       Ref<UIContextMenuConfiguration> (UIContextMenuInteraction*, CGPoint)   required
// with the press's place in the view's coordinates, at the moment the press would begin (the
// interaction is its recogniser's delegate). Nil (or a delegate without it) fails the press: the
// view keeps its touch as if the interaction were not there. A configuration opens the menu:
// one light impact (UIImpactFeedbackGenerator), then, at the front of the view's window, a
// container of:
//   - a backdrop filling the window: the screen blurred under the system's thin material and
//     dimmed a little (both follow light and dark); a tap on it closes the menu and chooses
//     nothing;
//   - the preview: the preview provider's controller's view (sized by its preferredContentSize,
//     else as the pressed view), else a picture of the pressed view, in a platter with
//     kCornerRadius corners; it lies where the pressed view is, moved (and shrunk, keeping its
//     shape) as little as needed for it and the menu to fit the window's safe area less
//     kScreenMargin;
//   - the menu, kGap below the preview, kMenuWidth wide, aligned with the preview's left edge
//     when the preview's centre lies in the left half of the window, else with its right edge:
//     a platter of the system's thick material with kCornerRadius corners, one kRowHeight row per
//     visible action (UIMenu::visibleActionGroups), the title in 17-point text at kRowInset from
//     the left, the image kRowInset from the right, both in the label colour (system red for a
//     destructive action, tertiary label colour for a disabled one); hairlines in the separator
//     colour between the rows of a group and a kGroupGap band between groups.
// The container fades in over kAppearDuration and takes every touch; its rows take taps from the
// start. A tap on an enabled row closes the menu (a fade of kDismissDuration, after which the
// container leaves the window) and then runs the action's handler, once. While it closes, the
// container takes no touches. Only one menu of an interaction is open at a time; a press on a
// view whose window is nil opens nothing. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIInteraction.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <vector>

class UIAction;
class UIContextMenuConfiguration;
class UIGestureRecognizer;
class UILongPressGestureRecognizer;
class UITapGestureRecognizer;
class UIView;

class UIContextMenuInteraction : public UIInteraction {
    OBJC_CLASS(UIContextMenuInteraction, UIInteraction)

    static constexpr double kPressDuration = 0.5;
    static constexpr double kAppearDuration = 0.25;
    static constexpr double kDismissDuration = 0.2;
    static constexpr CGFloat kMenuWidth = 250;
    static constexpr CGFloat kRowHeight = 44;
    static constexpr CGFloat kRowInset = 16;
    static constexpr CGFloat kGroupGap = 8;
    static constexpr CGFloat kCornerRadius = 13;
    static constexpr CGFloat kGap = 16;
    static constexpr CGFloat kScreenMargin = 16;

    UIContextMenuInteraction();
    ~UIContextMenuInteraction() override;

    // Registered as "initWithDelegate:"; the delegate is weak (nil: no menu opens).
    UIContextMenuInteraction* initWithDelegate(NSObject* delegate);
    NSObject* delegate() const { return _delegate.get(); }

    // True from the moment the menu opens until it starts to close.
    bool isMenuVisible() const { return _menuVisible; }
    // The container at the front of the window while a menu is open or closing; nil otherwise.
    UIView* menuContainerView() const { return _container.get(); }
    // The open menu's preview and menu platters (nil when none is open), each in a view of its
    // frame in the container that casts its shadow.
    UIView* previewPlatterView() const { return _previewPlatter.get(); }
    UIView* menuPlatterView() const { return _menuPlatter.get(); }
    // Closes the open menu without choosing anything (animated); nothing when none is open.
    void dismissMenu();

    void willMoveToView(UIView* view) override;
    void didMoveToView(UIView* view) override;

    // Registered as "gestureRecognizerShouldBegin:": the press begins only when the delegate
    // gives a configuration.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer);
    // Registered as "handlePress:", "handleBackdropTap:" and "handleRowTap:".
    void handlePress(UILongPressGestureRecognizer* press);
    void handleBackdropTap(UITapGestureRecognizer* tap);
    void handleRowTap(UITapGestureRecognizer* tap);

private:
    void present(UIContextMenuConfiguration* configuration, UIView* source);
    // Starts the fade out; then runs `chosen`'s handler (nil: none).
    void close(Ref<UIAction> chosen);
    void tearDown();

    Weak<NSObject> _delegate;
    Ref<UILongPressGestureRecognizer> _press;
    bool _menuVisible = false;
    // What the delegate gave for the press that is beginning.
    Ref<UIContextMenuConfiguration> _pending;
    Ref<UIContextMenuConfiguration> _configuration;
    Ref<UIView> _container;
    Ref<UIView> _previewPlatter;
    Ref<UIView> _menuPlatter;
    // The rows' actions, by the row's tag.
    std::vector<Ref<UIAction>> _rowActions;
};
