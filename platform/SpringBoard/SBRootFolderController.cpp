/*
 * Runs the home screen from one layout, _iconState, which showIconState() hands to the root folder
 * view whenever it changes. Page changes and icon removal work on a copy that replaces _iconState
 * only once it is saved; rearranging in edit mode changes _iconState directly, and endEditing()
 * saves it. Gestures feed a single optional _drag: startDrag() fills it, moveDrag() and the
 * display link's watchEdge() update it, and dropDrag() empties it and writes the icon's new place.
 * A drag names its icon by page and index, so the lists must keep their order while it lasts.
 */
#include <SpringBoard/SBRootFolderController.h>

#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <SpringBoard/SBIconGridLayout.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UIImage.h>
#include <UIKit/UILongPressGestureRecognizer.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UIPanGestureRecognizer.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <UIKit/UIWindow.h>
#include <objc/Weak.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(SBRootFolderController)

void SBRootFolderController::objcMethods(Class cls) {
    // These strings must match the selectors used elsewhere: the gesture targets below, the Done
    // button and the icon's tap action all reach this class by name, so a renamed method needs its
    // string kept or changed in both places.
    objc::addMethod<&SBRootFolderController::contentView>(cls, "contentView");
    objc::addMethod<&SBRootFolderController::viewWillAppear>(cls, "viewWillAppear:");
    objc::addMethod<&SBRootFolderController::viewDidDisappear>(cls, "viewDidDisappear:");
    objc::addMethod<&SBRootFolderController::iconTapped>(cls, "iconTapped:");
    objc::addMethod<&SBRootFolderController::contextMenuInteraction_configurationForMenuAtLocation>(
        cls, "contextMenuInteraction:configurationForMenuAtLocation:");
    objc::addMethod<&SBRootFolderController::iconPressed>(cls, "iconPressed:");
    objc::addMethod<&SBRootFolderController::iconDragged>(cls, "iconDragged:");
    objc::addMethod<&SBRootFolderController::emptySpacePressed>(cls, "emptySpacePressed:");
    objc::addMethod<&SBRootFolderController::emptySpaceTapped>(cls, "emptySpaceTapped:");
    objc::addMethod<&SBRootFolderController::doneTapped>(cls, "doneTapped:");
}

SBRootFolderController*
SBRootFolderController::initWithIconStatePath(const std::string& iconStatePath) {
    if (!UIViewController::init()) return nullptr;
    // Only the layout is read here; views wait for loadView(), so iconState() can be used before
    // there is a view.
    _iconState = SBIconState::load(iconStatePath);
    return this;
}

void SBRootFolderController::loadView() {
    _rootFolderView = SBRootFolderView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    // Stays hidden until viewWillAppear() shows it.
    _rootFolderView->setHidden(true);
    setView(_rootFolderView);
    _emptySpacePress = UILongPressGestureRecognizer::alloc()->init();
    _emptySpacePress->addTarget_action(this, SELECTOR("emptySpacePressed:"));
    _rootFolderView->addGestureRecognizer(_emptySpacePress);
    _emptySpaceTap = UITapGestureRecognizer::alloc()->init();
    _emptySpaceTap->addTarget_action(this, SELECTOR("emptySpaceTapped:"));
    // Off outside edit mode; beginEditing() and endEditing() switch it together with _editing.
    _emptySpaceTap->setEnabled(false);
    _rootFolderView->addGestureRecognizer(_emptySpaceTap);
    // Last, because it fills the view created above and then prepares the icons in it.
    showIconState();
}

SBRootFolderView* SBRootFolderController::contentView() {
    // Asking for the view runs loadView() the first time, which sets _rootFolderView; returning
    // the field alone could give nil.
    view();
    return _rootFolderView.get();
}

bool SBRootFolderController::addPage(std::string* error) {
    // The change is made and saved on a copy, so a failure at either step leaves _iconState and
    // the screen as they were.
    SBIconState changed = _iconState;
    if (!changed.addPage()) {
        if (error)
            *error = "the home screen holds at most " + std::to_string(SBIconState::kMaxPages) +
                     " pages";
        return false;
    }
    if (!changed.save(error)) return false;
    _iconState = std::move(changed);
    showIconState();
    return true;
}

bool SBRootFolderController::removePage(std::string* error) {
    SBIconState changed = _iconState;
    if (!changed.removePage()) {
        if (error) *error = "the home screen keeps at least one page";
        return false;
    }
    if (!changed.save(error)) return false;
    _iconState = std::move(changed);
    showIconState();
    return true;
}

void SBRootFolderController::showIconState() {
    // Before the view is loaded a layout change touches only _iconState; loadView() calls this
    // again and shows the result.
    if (!_rootFolderView) return;
    _rootFolderView->setDockIcons(_iconState.dock());
    _rootFolderView->setIconLists(_iconState.iconLists());
    // Must follow the two setters, since icon views they create have neither menu nor gestures
    // yet.
    prepareIcons();
}

// Can run any number of times over the same icons: the setup is done once per icon view, while the
// pan's state and the jiggle are set again on each call to match _editing.
void SBRootFolderController::prepareIcons() {
    double phase = 0;
    auto prepare = [&](SBIconView* icon, bool draggable) {
        // An icon that already has an interaction was prepared earlier; without this test each
        // layout change would add another menu and another pan.
        if (icon->interactions().empty()) {
            Ref<UIContextMenuInteraction> menu =
                UIContextMenuInteraction::alloc()->initWithDelegate(this);
            icon->addInteraction(menu);
            // The press that holds the menu open also moves the icon once the finger moves.
            for (const Ref<UIGestureRecognizer>& g : icon->gestureRecognizers())
                if (g->isKindOfClass(UILongPressGestureRecognizer::objcClass()))
                    g->addTarget_action(this, SELECTOR("iconPressed:"));
            if (draggable) {
                Ref<UIPanGestureRecognizer> pan = UIPanGestureRecognizer::alloc()->init();
                pan->addTarget_action(this, SELECTOR("iconDragged:"));
                icon->addGestureRecognizer(pan);
            }
        }
        // Outside edit mode the pan is disabled, so a swipe that starts on an icon is not taken
        // for a drag.
        for (const Ref<UIGestureRecognizer>& g : icon->gestureRecognizers())
            if (g->isKindOfClass(UIPanGestureRecognizer::objcClass())) g->setEnabled(_editing);
        icon->setEditing(_editing, phase);
        // Each icon starts 0.047 seconds after the one before, 0, 0.047, 0.094 and so on, with the
        // dock's icons continuing the count after the pages'.
        phase += 0.047;
    };
    for (const Ref<SBIconListView>& page : _rootFolderView->iconListViews())
        for (const Ref<SBIconView>& icon : page->iconViews())
            prepare(icon, true);
    for (const Ref<SBIconView>& icon : _rootFolderView->dockView()->iconViews())
        prepare(icon, false);
}

SBIconView* SBRootFolderController::pageIcon(size_t page, size_t index) const {
    const auto& pages = _rootFolderView->iconListViews();
    // A place taken down earlier may no longer exist in the views, so both numbers are checked and
    // nullptr is a normal answer that callers must test.
    if (page >= pages.size() || index >= pages[page]->iconViews().size()) return nullptr;
    return pages[page]->iconViews()[index].get();
}

SBIconView* SBRootFolderController::iconAt(CGPoint rootPoint) const {
    Ref<UIEvent> probe = UIEvent::alloc()->init();
    // The view hit may lie inside an icon, so the search climbs its superviews until it meets an
    // icon or runs out. The event only serves to make the call.
    for (UIView* v = _rootFolderView->hitTest_withEvent(rootPoint, probe.get()); v;
         v = v->superview())
        if (v->isKindOfClass(SBIconView::objcClass())) return static_cast<SBIconView*>(v);
    return nullptr;
}

void SBRootFolderController::beginEditing() {
    // Several gestures can ask for edit mode, so a repeated call must do nothing, or a second Done
    // button would be added.
    if (_editing || !_rootFolderView) return;
    _editing = true;
    _emptySpaceTap->setEnabled(true);
    _doneButton = UIButton::buttonWithType(UIButtonTypeSystem);
    _doneButton->setTitle_forState(std::string("Done"), UIControlStateNormal);
    _doneButton->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    _doneButton->setBackgroundColor(UIColor::colorWithWhite_alpha(0.3, 0.6));
    _doneButton->layer()->setCornerRadius(15);
    // In the status bar's place, which edit mode hides, as the device does.
    const CGFloat width = _rootFolderView->bounds().size.width;
    // Centres the 30-point button on the status bar, 4 points lower, but never above 6: a 20-point
    // bar gives -1 and so 6, a 54-point bar gives 12 + 4 = 16.
    const CGFloat top = std::max<CGFloat>(6, (UIStatusBar::heightForMainScreen() - 30) / 2 + 4);
    _doneButton->setFrame(CGRectMake(width - 16 - 72, top, 72, 30));
    if (UIWindow* window = _rootFolderView->window()) window->setStatusBarHidden(true);
    // The left margin takes up any change in width, which keeps the button 16 points from the
    // right edge.
    _doneButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _doneButton->addTarget_action_forControlEvents(this, SELECTOR("doneTapped:"),
                                                   UIControlEventTouchUpInside);
    _rootFolderView->addSubview(_doneButton);
    // _editing is already true here, so this enables the pans and starts the jiggle on the
    // existing icon views without rebuilding the pages.
    prepareIcons();
}

bool SBRootFolderController::endEditing(std::string* error) {
    if (!_editing) return true;
    // A drag still under way is settled first, so its icon is in the layout before empty pages are
    // removed. The point is passed by value, as dropDrag() clears _drag.
    if (_drag) dropDrag(_drag->point);
    // Must be false before showIconState() below, because prepareIcons() takes the jiggle and the
    // pans from it.
    _editing = false;
    _emptySpaceTap->setEnabled(false);
    if (_doneButton) _doneButton->removeFromSuperview();
    _doneButton = nullptr;
    if (UIWindow* window = _rootFolderView->window()) window->setStatusBarHidden(false);
    _iconState.removeEmptyPages();
    // The result is kept rather than acted on: the new arrangement is shown whether or not it was
    // written, and the caller learns which.
    const bool saved = _iconState.save(error);
    showIconState();
    return saved;
}

void SBRootFolderController::doneTapped(UIButton*) {
    endEditing();
}

void SBRootFolderController::emptySpaceTapped(UITapGestureRecognizer* tap) {
    if (!_editing || tap->state() != UIGestureRecognizerStateEnded) return;
    // The recognizer sits on the whole root view and also sees taps on icons; those must not end
    // edit mode.
    if (iconAt(tap->locationInView(_rootFolderView))) return;
    endEditing();
}

void SBRootFolderController::emptySpacePressed(UILongPressGestureRecognizer* press) {
    // A long press keeps reporting while the finger stays down; acting only on its beginning
    // starts edit mode once. A press on an icon belongs to that icon's menu.
    if (_editing || press->state() != UIGestureRecognizerStateBegan) return;
    if (iconAt(press->locationInView(_rootFolderView))) return;
    beginEditing();
}

Ref<UIContextMenuConfiguration>
SBRootFolderController::contextMenuInteraction_configurationForMenuAtLocation(
    UIContextMenuInteraction* interaction, CGPoint location) {
    // Returning nil means no menu, which leaves a long press in edit mode free for moving the
    // icon.
    if (_editing || !interaction) return nullptr;
    UIView* view = interaction->view();
    if (!view || !view->isKindOfClass(SBIconView::objcClass())) return nullptr;
    const std::string bundle = static_cast<SBIconView*>(view)->bundleIdentifier();
    // The menu's closures run later, perhaps after this controller is gone, so they hold it weakly
    // and carry their own copy of the identifier instead of pointing at the icon view.
    Weak<SBRootFolderController> weak(this);
    return UIContextMenuConfiguration::configurationWithIdentifier_previewProvider_actionProvider(
        bundle, nullptr, [weak, bundle](const std::vector<Ref<UIMenuElement>>&) {
            Ref<UIAction> edit = UIAction::actionWithTitle_image_identifier_handler(
                "Edit Home Screen", UIImage::systemImageNamed("app.fill"), std::nullopt,
                [weak](UIAction*) {
                    if (Ref<SBRootFolderController> self = weak.get()) self->beginEditing();
                });
            Ref<UIAction> remove = UIAction::actionWithTitle_image_identifier_handler(
                "Remove App", UIImage::systemImageNamed("xmark"), std::nullopt,
                [weak, bundle](UIAction*) {
                    if (Ref<SBRootFolderController> self = weak.get()) self->removeIcon(bundle);
                });
            remove->setAttributes(UIMenuElementAttributesDestructive);
            return UIMenu::menuWithTitle_children("",
                                                  {UIMenu::menuWithTitle_children("", {edit}),
                                                   UIMenu::menuWithTitle_children("", {remove})});
        });
}

void SBRootFolderController::removeIcon(const std::string& bundleIdentifier) {
    SBIconState::IconLists lists = _iconState.iconLists();
    // Takes out every occurrence on the pages; a page emptied by this stays until edit mode ends.
    for (std::vector<std::string>& page : lists)
        std::erase(page, bundleIdentifier);
    SBIconState changed = _iconState;
    changed.setIconLists(std::move(lists));
    // Saved before it is adopted: when the file cannot be written, the icon stays on screen and in
    // _iconState.
    if (!changed.save()) return;
    _iconState = std::move(changed);
    showIconState();
}

// Handles the same long press that opens the icon's menu. Points are taken in the root folder
// view, not in the icon, so they stay comparable while pages scroll beneath the finger.
void SBRootFolderController::iconPressed(UILongPressGestureRecognizer* press) {
    const CGPoint point = press->locationInView(_rootFolderView);
    const UIGestureRecognizerState state = press->state();
    switch (state) {
    case UIGestureRecognizerStateBegan:
        _pressStart = point;
        return;
    case UIGestureRecognizerStateChanged:
        // Once a drag exists each move goes straight to it; the distance test only decides whether
        // a resting finger has really begun to move.
        if (_drag) {
            moveDrag(point);
        } else if (std::hypot(point.x - _pressStart.x, point.y - _pressStart.y) >
                   UILongPressGestureRecognizer::kDefaultAllowableMovement) {
            // Holding on and moving: the menu gives way to edit mode, the icon to the finger.
            auto* icon = static_cast<SBIconView*>(press->view());
            for (const Ref<UIInteraction>& i : icon->interactions())
                if (i->isKindOfClass(UIContextMenuInteraction::objcClass()))
                    static_cast<UIContextMenuInteraction*>(i.get())->dismissMenu();
            // beginEditing() comes first and keeps the icon views, so startDrag() can still find
            // this one. For a dock icon edit mode starts but no drag does, since startDrag()
            // searches only the pages.
            beginEditing();
            startDrag(icon, point);
        }
        return;
    default:
        dropDragIfEnded(state, point);
        return;
    }
}

void SBRootFolderController::iconDragged(UIPanGestureRecognizer* pan) {
    const CGPoint point = pan->locationInView(_rootFolderView);
    const UIGestureRecognizerState state = pan->state();
    switch (state) {
    case UIGestureRecognizerStateBegan:
        // The long press may already be dragging this icon with the same finger, so the pan starts
        // a drag only when there is none.
        if (_editing && !_drag) startDrag(static_cast<SBIconView*>(pan->view()), point);
        return;
    case UIGestureRecognizerStateChanged:
        if (_drag) moveDrag(point);
        return;
    default:
        dropDragIfEnded(state, point);
        return;
    }
}

void SBRootFolderController::dropDragIfEnded(UIGestureRecognizerState state, CGPoint rootPoint) {
    // Both recognizers can report the end of one touch; the first to do so drops the icon, and the
    // second finds _drag empty. A cancelled touch drops the icon too, so it is never left
    // floating.
    if ((state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled) &&
        _drag)
        dropDrag(rootPoint);
}

// Finds the icon's page and index, then floats a second view of the same application over the
// pages while the original is hidden in its slot. The layout itself does not change until the
// drop.
void SBRootFolderController::startDrag(SBIconView* icon, CGPoint rootPoint) {
    if (!icon || _drag) return;
    const auto& pages = _rootFolderView->iconListViews();
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto& icons = pages[p]->iconViews();
        for (size_t i = 0; i < icons.size(); ++i) {
            if (icons[i].get() != icon) continue;
            Drag drag;
            drag.bundleIdentifier = icon->bundleIdentifier();
            // These two numbers are used later for both the icon views and the lists in
            // _iconState, so the two must run in the same order.
            drag.page = p;
            drag.index = i;
            drag.point = rootPoint;
            drag.view = SBIconView::alloc()->initWithBundleIdentifier(drag.bundleIdentifier);
            // Without touches the floating view is passed over by hit testing and cannot take the
            // finger from what lies below.
            drag.view->setUserInteractionEnabled(false);
            drag.view->setTransform(CGAffineTransformMakeScale(1.1, 1.1));
            _rootFolderView->addSubview(drag.view);
            icon->setHidden(true);
            // The display link's handler must not keep the controller alive, so it holds it
            // weakly.
            Weak<SBRootFolderController> weak(this);
            drag.clock = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink*) {
                if (Ref<SBRootFolderController> self = weak.get()) self->watchEdge();
            });
            drag.clock->addToRunLoop();
            // Stored before moveDrag(), which works on _drag and would otherwise return at once.
            _drag = std::move(drag);
            moveDrag(rootPoint);
            return;
        }
    }
}

void SBRootFolderController::moveDrag(CGPoint rootPoint) {
    if (!_drag) return;
    _drag->point = rootPoint;
    // Bounds, unlike the frame, ignore the 1.1 scale. With a 60-point square the view is 80 tall,
    // so its centre goes 40 - 30 = 10 points below the finger.
    const CGSize size = _drag->view->bounds().size;
    // The square's middle under the finger.
    _drag->view->setCenter(
        CGPointMake(rootPoint.x, rootPoint.y + size.height / 2 - SBIconView::iconSize() / 2));
    const CGFloat width = _rootFolderView->bounds().size.width;
    // On a view 390 wide, x below 24 is the left edge and x above 366 the right; 24 and 366
    // themselves are neither.
    const int edge = rootPoint.x < kEdgeWidth ? -1 : rootPoint.x > width - kEdgeWidth ? 1 : 0;
    // The waiting time restarts only when the edge changes, so a finger trembling inside the same
    // strip still gets its page turn.
    if (edge != _drag->edge) {
        _drag->edge = edge;
        _drag->edgeSince = edge != 0 ? CACurrentMediaTime() : -1;
    }
}

// Called by the display link, because a finger held still sends no moves that could measure the
// wait.
void SBRootFolderController::watchEdge() {
    if (!_drag || _drag->edge == 0 || _drag->edgeSince < 0) return;
    // The tiny allowance lets a frame that lands on the dwell time count even if rounding puts it
    // just below.
    if (CACurrentMediaTime() - _drag->edgeSince < kEdgeDwellSeconds - 1e-9) return;
    // Held long enough: turn, and wait as long again before the next turn.
    _drag->edgeSince = CACurrentMediaTime();
    const int64_t page = _rootFolderView->currentPage();
    const int64_t last = static_cast<int64_t>(_iconState.pageCount()) - 1;
    if (_drag->edge < 0) {
        if (page > 0) _rootFolderView->scrollToPage(page - 1, true);
        return;
    }
    if (page < last) {
        _rootFolderView->scrollToPage(page + 1, true);
        return;
    }
    // At the last page's right edge: a new empty page, unless the last one is empty already
    // (the icon in the finger does not count).
    const std::vector<std::string>& lastIcons = _iconState.iconLists().back();
    // The dragged icon is still listed on its old page until the drop, so a last page holding one
    // icon, the one in the finger, counts as empty: leaving it for a new page would only put an
    // empty page before it.
    const bool lastEmpty =
        lastIcons.empty() || (lastIcons.size() == 1 && _drag->page == size_t(last));
    // addPage() refuses at the page limit, and then nothing turns. The new page is not saved here;
    // endEditing() saves it, or removes it if it stays empty.
    if (lastEmpty || !_iconState.addPage()) return;
    showIconState();
    // Laid out now so that the new page has its place before the scroll to it below.
    _rootFolderView->layoutIfNeeded();
    // The icon views may have been replaced, so the original is looked up again by its place and
    // hidden, or it would show in its slot as well as under the finger.
    if (SBIconView* source = pageIcon(_drag->page, _drag->index)) source->setHidden(true);
    // The floating icon stays in front of the pages.
    _rootFolderView->bringSubviewToFront(_drag->view);
    _rootFolderView->scrollToPage(last + 1, true);
}

void SBRootFolderController::dropDrag(CGPoint rootPoint) {
    if (!_drag) return;
    // Moved out and cleared first, so anything that runs during the rest of the drop sees no drag;
    // the display link is then stopped before the layout changes.
    Drag drag = std::move(*_drag);
    _drag.reset();
    drag.clock->invalidate();
    drag.view->removeFromSuperview();
    // A page whose icons end up as they were keeps its views: the icon shows again where it is.
    if (SBIconView* source = pageIcon(drag.page, drag.index)) source->setHidden(false);

    SBIconState::IconLists lists = _iconState.iconLists();
    const size_t target = static_cast<size_t>(_rootFolderView->currentPage());
    // Taken out before the insertion, so the slot counts the icons without the dragged one: in A B
    // C D, dropping A on slot 2 goes through B C D to B C A D.
    if (drag.page < lists.size() && drag.index < lists[drag.page].size())
        lists[drag.page].erase(lists[drag.page].begin() + std::ptrdiff_t(drag.index));
    const CGSize pageSize = _rootFolderView->bounds().size;
    const SBIconGridLayout layout = SBIconGridLayout::forPage(pageSize);
    const size_t slot = static_cast<size_t>(layout.slotNearest(pageSize, rootPoint));
    std::vector<std::string>& page = lists[std::min(target, lists.size() - 1)];
    // A slot beyond the last icon means the end: slot 7 on a page with 3 icons inserts at index 3,
    // leaving no gap.
    page.insert(page.begin() + std::ptrdiff_t(std::min(slot, page.size())), drag.bundleIdentifier);
    // A page that overflows pushes its last icon on to the next page.
    const size_t capacity = SBIconListView::capacity();
    // Runs on from the target page until one fits. With a capacity of 2, pages A B X and C D
    // become A B, X C and D, the last on a page added for it. Adding a page can move the lists in
    // memory, so the reference taken above must not be used from here on.
    for (size_t p = std::min(target, lists.size() - 1); p < lists.size(); ++p) {
        if (lists[p].size() <= capacity) break;
        if (p + 1 == lists.size()) lists.emplace_back();
        lists[p + 1].insert(lists[p + 1].begin(), lists[p].back());
        lists[p].pop_back();
    }
    // Kept in memory only: endEditing() writes the whole arrangement once, however many icons were
    // moved.
    _iconState.setIconLists(std::move(lists));
    showIconState();
}

void SBRootFolderController::iconTapped(SBIconView* icon) {
    if (!icon) return;
    // A copy: the handler may replace itself.
    if (LaunchHandler handler = _launchHandler) handler(icon->bundleIdentifier());
}

void SBRootFolderController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Through contentView() rather than the field, so the view is loaded if nothing has asked for
    // it yet.
    contentView()->setHidden(false);
}

void SBRootFolderController::viewDidDisappear(bool animated) {
    // Leaving the home screen also ends edit mode, which drops a drag in progress, stops the
    // jiggle and saves the layout; outside edit mode the call returns at once.
    endEditing();
    UIViewController::viewDidDisappear(animated);
    contentView()->setHidden(true);
}
