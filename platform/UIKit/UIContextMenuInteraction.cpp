/*
 * Turns a held press on a view into a window-filling container with a preview and a list of
 * tappable rows, and takes it down again. Control runs from gestureRecognizerShouldBegin, which
 * asks the delegate and parks the answer in _pending, to handlePress, which takes it from there
 * and calls present. A tap then leads to close, whose fade-out completion calls tearDown.
 * _container guards the whole cycle: while it is set, the fade out included, no second menu can
 * start. _rowActions links a row's tag to its action, so both are filled in the same loop.
 */
#include <UIKit/UIContextMenuInteraction.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UILabel.h>
#include <UIKit/UILongPressGestureRecognizer.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIVisualEffectView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>
#include <utility>

OBJC_IMPLEMENT_WITH_METHODS(UIContextMenuInteraction)

void UIContextMenuInteraction::objcMethods(Class cls) {
    objc::addMethod<&UIContextMenuInteraction::initWithDelegate>(cls, "initWithDelegate:");
    objc::addMethod<&UIContextMenuInteraction::gestureRecognizerShouldBegin>(
        cls, "gestureRecognizerShouldBegin:");
    objc::addMethod<&UIContextMenuInteraction::handlePress>(cls, "handlePress:");
    objc::addMethod<&UIContextMenuInteraction::handleBackdropTap>(cls, "handleBackdropTap:");
    objc::addMethod<&UIContextMenuInteraction::handleRowTap>(cls, "handleRowTap:");
}

namespace {

constexpr CGFloat kTitleFontSize = 17;

CGFloat hairline() {
    // One device pixel in points: a scale of 2 gives 0.5. A scale that is not positive falls back
    // to a whole point instead of dividing by zero.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return scale > 0 ? 1 / scale : 1;
}

// What the backdrop lays over the blurred screen, so that the platters stand out from it.
Ref<UIColor> dimmingColor() {
    // The shade is picked from the traits handed to the provider, not once when the menu is built.
    // Null traits count as light.
    return UIColor::colorWithDynamicProvider([](UITraitCollection* traits) {
        const bool dark = traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark;
        return UIColor::colorWithWhite_alpha(0, dark ? 0.3 : 0.12);
    });
}

// A soft shadow under a platter: on a view around it, since the platter clips to its corners.
Ref<UIView> shadowHolder(CGRect frame) {
    Ref<UIView> holder = UIView::alloc()->initWithFrame(frame);
    holder->setOpaque(false);
    holder->layer()->setShadowOpacity(0.18);
    holder->layer()->setShadowRadius(18);
    holder->layer()->setShadowOffset({0, 6});
    return holder;
}

// The band between groups: a shade darker than the platter in either appearance.
Ref<UIColor> groupGapColor() {
    return UIColor::colorWithDynamicProvider([](UITraitCollection* traits) {
        const bool dark = traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark;
        return dark ? UIColor::colorWithWhite_alpha(0, 0.35)
                    : UIColor::colorWithWhite_alpha(0, 0.08);
    });
}

UIColor* rowColor(const UIAction* action) {
    // Disabled is tested first, so an action that is both disabled and destructive is greyed, not
    // red.
    if (action->attributes() & UIMenuElementAttributesDisabled)
        return UIColor::tertiaryLabelColor();
    if (action->attributes() & UIMenuElementAttributesDestructive) return UIColor::systemRedColor();
    return UIColor::labelColor();
}

// Lays the row out from the right: the image keeps its own size and the title gets what is left.
// In a row 250 wide, an image 20 wide lies at x 214, the text ends at 206 and the title is 190
// wide; without an image it is 218 wide.
Ref<UIView> makeRow(UIAction* action, CGRect frame, int64_t tag) {
    Ref<UIView> row = UIView::alloc()->initWithFrame(frame);
    row->setOpaque(false);
    row->setTag(tag);
    UIColor* color = rowColor(action);
    CGFloat textRight = frame.size.width - UIContextMenuInteraction::kRowInset;
    if (UIImage* image = action->image()) {
        const CGSize size = image->size();
        Ref<UIImageView> icon = UIImageView::alloc()->initWithImage(image);
        icon->setFrame({{frame.size.width - UIContextMenuInteraction::kRowInset - size.width,
                         (frame.size.height - size.height) / 2},
                        size});
        icon->setTintColor(color);
        row->addSubview(icon);
        textRight = icon->frame().origin.x - 8;
    }
    // The lower bound of 0 keeps a very wide image from giving the title a negative width.
    Ref<UILabel> title = UILabel::alloc()->initWithFrame(
        {{UIContextMenuInteraction::kRowInset, 0},
         {std::max<CGFloat>(0, textRight - UIContextMenuInteraction::kRowInset),
          frame.size.height}});
    title->setText(action->title());
    title->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    title->setTextColor(color);
    row->addSubview(title);
    return row;
}

// Shrinks `size` (keeping its shape) to fit `limit`; never grows it.
CGSize fitted(CGSize size, CGSize limit) {
    // An empty size has no shape to keep, and returning here also avoids dividing by zero below.
    if (size.width <= 0 || size.height <= 0) return {0, 0};
    // The tightest of the three factors wins, and the 1 among them prevents growth: 400 x 300 into
    // 200 x 600 gives min(1, 0.5, 2) = 0.5, so 200 x 150. A negative limit makes the factor
    // negative, which is then raised to 0.
    const CGFloat scale =
        std::min<CGFloat>({1, limit.width / size.width, limit.height / size.height});
    return {size.width * std::max<CGFloat>(scale, 0), size.height * std::max<CGFloat>(scale, 0)};
}

} // namespace

UIContextMenuInteraction::UIContextMenuInteraction() = default;

// The window's view tree holds the container too, so dropping the reference alone would leave an
// open menu on screen.
UIContextMenuInteraction::~UIContextMenuInteraction() {
    if (_container) _container->removeFromSuperview();
}

UIContextMenuInteraction* UIContextMenuInteraction::initWithDelegate(NSObject* delegate) {
    _delegate = delegate;
    return this;
}

// Takes the recogniser off the old view, also when `view` is null. The recogniser itself is kept,
// for didMoveToView to attach again.
void UIContextMenuInteraction::willMoveToView(UIView* view) {
    if (_press && _press->view()) _press->view()->removeGestureRecognizer(_press);
}

void UIContextMenuInteraction::didMoveToView(UIView* view) {
    if (!view) return;
    // Built once and reused for later views, so the target is added a single time and a press
    // sends one handlePress.
    if (!_press) {
        _press = UILongPressGestureRecognizer::alloc()->init();
        _press->setMinimumPressDuration(kPressDuration);
        _press->addTarget_action(this, SELECTOR("handlePress:"));
        _press->setDelegate(this);
    }
    view->addGestureRecognizer(_press);
}

bool UIContextMenuInteraction::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) {
    // Cleared before any early return, so that a refused press leaves no earlier answer for
    // handlePress to find.
    _pending = nullptr;
    Ref<UIView> source(view());
    Ref<NSObject> delegate = _delegate.lock();
    // _container stays set until the fade out has finished, so a press during that fade is refused
    // as well.
    if (_container || !source || !source->window() || !delegate) return false;
    const SEL ask = SELECTOR("contextMenuInteraction:configurationForMenuAtLocation:");
    if (!delegate->respondsToSelector(ask)) return false;
    // The delegate runs arbitrary code and may drop the last reference to this interaction, which
    // must outlive the write to _pending.
    Ref<UIContextMenuInteraction> protector(this);
    _pending = objc_msgSend<Ref<UIContextMenuConfiguration>>(
        delegate.get(), ask, static_cast<UIContextMenuInteraction*>(this),
        recognizer->locationInView(source));
    // The window is checked again because the delegate may have taken the view out of it while
    // answering.
    return _pending && source->window();
}

void UIContextMenuInteraction::handlePress(UILongPressGestureRecognizer* press) {
    // A long press reports its later moves and its end here too; just the first report opens the
    // menu.
    if (press->state() != UIGestureRecognizerStateBegan) return;
    Ref<UIContextMenuConfiguration> configuration = std::move(_pending);
    Ref<UIView> source(view());
    // Things may have changed since the recogniser was allowed to begin, so its conditions are
    // tested afresh. present relies on this: it uses the window without a check.
    if (!configuration || !source || !source->window() || _container) return;
    Ref<UIImpactFeedbackGenerator> impact =
        UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleLight);
    impact->impactOccurred();
    present(configuration, source);
}

// Works in window coordinates and in a fixed order: the menu's height first, since it limits the
// preview's size, then the preview's place, then the views. The container joins the window once it
// is complete. The caller must hold both arguments and make sure that no container exists.
void UIContextMenuInteraction::present(UIContextMenuConfiguration* configuration, UIView* source) {
    UIWindow* window = source->window();
    _configuration = configuration;
    const CGRect bounds = window->bounds();

    // What the menu lists, and so how tall it is.
    Ref<UIMenu> menu;
    // With no provider, or a null menu from it, the groups stay empty and the height 0, so the
    // preview is shown alone.
    if (const auto& provide = configuration->actionProvider()) menu = provide({});
    const std::vector<std::vector<Ref<UIAction>>> groups =
        menu ? menu->visibleActionGroups() : std::vector<std::vector<Ref<UIAction>>>{};
    // Groups of two rows and one row give 88 + 8 + 44 = 140.
    CGFloat menuHeight = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        menuHeight += (g ? kGroupGap : 0) + kRowHeight * static_cast<CGFloat>(groups[g].size());

    // The preview's content and the size it asks for.
    Ref<UIView> content;
    // The pressed view's size stands unless the controller asks for a width and a height that are
    // both positive.
    CGSize wanted = source->bounds().size;
    if (const auto& provide = configuration->previewProvider()) {
        if (Ref<UIViewController> controller = provide()) {
            content = controller->view();
            const CGSize preferred = controller->preferredContentSize();
            if (preferred.width > 0 && preferred.height > 0) wanted = preferred;
        }
    }
    // Taken before the container is added, so the picture does not show the menu's own backdrop.
    // If there is no picture either, a plain view in the source's background colour stands in, so
    // `content` is set from here on.
    if (!content) content = source->snapshotViewAfterScreenUpdates(false);
    if (!content) {
        content = UIView::alloc()->initWithFrame(CGRectZero);
        content->setBackgroundColor(source->backgroundColor());
    }

    // The room left inside the safe area, and the preview fitted into it with the menu below.
    const UIEdgeInsets safe = window->safeAreaInsets();
    // A 390 x 844 window with safe insets of 47 above and 34 below leaves x 16, y 63, width 358
    // and height 844 - 47 - 34 - 32 = 731.
    const CGRect area{{bounds.origin.x + kScreenMargin, bounds.origin.y + safe.top + kScreenMargin},
                      {bounds.size.width - 2 * kScreenMargin,
                       bounds.size.height - safe.top - safe.bottom - 2 * kScreenMargin}};
    // The gap counts only when there is a menu. A menu of 140 reserves 156, which leaves the
    // preview at most 575 of those 731 points.
    const CGFloat below = menuHeight > 0 ? kGap + menuHeight : 0;
    const CGSize previewSize =
        fitted(wanted, {area.size.width, std::max<CGFloat>(0, area.size.height - below)});
    const CGRect sourceFrame = source->convertRect_toView(source->bounds(), window);
    // The preview starts out centred on the pressed view; the steps after this move it only as far
    // as the area demands.
    CGFloat x = CGRectGetMidX(sourceFrame) - previewSize.width / 2;
    CGFloat y = CGRectGetMidY(sourceFrame) - previewSize.height / 2;
    // std::clamp needs an upper bound that is not below the lower one, which the inner max
    // ensures.
    x = std::clamp(x, CGRectGetMinX(area),
                   std::max(CGRectGetMinX(area), CGRectGetMaxX(area) - previewSize.width));
    // Moves the preview up until the menu fits below it: with the area ending at 794, 156 reserved
    // and a preview 200 high, y is at most 438. The top edge is applied last and so wins: a menu
    // too tall for the area runs over the bottom instead of pushing the preview off the top.
    y = std::min(y, CGRectGetMaxY(area) - below - previewSize.height);
    y = std::max(y, CGRectGetMinY(area));
    const CGRect previewFrame{{x, y}, previewSize};

    _container = UIView::alloc()->initWithFrame(bounds);
    _container->setOpaque(false);
    _container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);

    Ref<UIVisualEffectView> backdrop = UIVisualEffectView::alloc()->initWithEffect(
        UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemThinMaterial));
    backdrop->setFrame(bounds);
    backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
    Ref<UITapGestureRecognizer> outside = UITapGestureRecognizer::alloc()->init();
    outside->addTarget_action(this, SELECTOR("handleBackdropTap:"));
    // The backdrop is a sibling of the platters, not their ancestor, so taps on the preview or on
    // a row do not reach this recogniser.
    backdrop->addGestureRecognizer(outside);
    Ref<UIView> dimming = UIView::alloc()->initWithFrame(bounds);
    dimming->setBackgroundColor(dimmingColor());
    dimming->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                 UIViewAutoresizingFlexibleHeight);
    // An effect view takes its subviews through contentView. The dimming is still a descendant of
    // the backdrop, so taps that land on it count as taps on the backdrop.
    backdrop->contentView()->addSubview(dimming);
    _container->addSubview(backdrop);

    Ref<UIView> previewShadow = shadowHolder(previewFrame);
    // The shadow holder carries the position in the window; the platter inside it starts at its
    // origin.
    _previewPlatter = UIView::alloc()->initWithFrame({{0, 0}, previewSize});
    _previewPlatter->setClipsToBounds(true);
    _previewPlatter->layer()->setCornerRadius(kCornerRadius);
    content->setFrame({{0, 0}, previewSize});
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                 UIViewAutoresizingFlexibleHeight);
    _previewPlatter->addSubview(content);
    previewShadow->addSubview(_previewPlatter);
    _container->addSubview(previewShadow);

    // Tags are indexes into this list, so it must be empty before the first row is made.
    _rowActions.clear();
    _menuPlatter = nullptr;
    if (menuHeight > 0) {
        // In a 390 wide window a preview from 270 to 370 has its centre right of 195, so the menu
        // starts at 370 - 250 = 120.
        const bool leftHalf = CGRectGetMidX(previewFrame) < CGRectGetMidX(bounds);
        CGFloat menuX =
            leftHalf ? CGRectGetMinX(previewFrame) : CGRectGetMaxX(previewFrame) - kMenuWidth;
        // A preview from 130 to 240 counts as left and asks for 130, but the area ends at 374, so
        // the menu is moved to 124.
        menuX = std::clamp(menuX, CGRectGetMinX(area),
                           std::max(CGRectGetMinX(area), CGRectGetMaxX(area) - kMenuWidth));
        Ref<UIVisualEffectView> platter = UIVisualEffectView::alloc()->initWithEffect(
            UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemThickMaterial));
        Ref<UIView> menuShadow =
            shadowHolder({{menuX, CGRectGetMaxY(previewFrame) + kGap}, {kMenuWidth, menuHeight}});
        platter->setFrame({{0, 0}, {kMenuWidth, menuHeight}});
        platter->setClipsToBounds(true);
        platter->layer()->setCornerRadius(kCornerRadius);
        UIView* rows = platter->contentView();
        CGFloat rowY = 0;
        // rowY advances by the same amounts that were summed into menuHeight, so the last row ends
        // at the platter's lower edge. A change to one needs the same change to the other.
        for (size_t g = 0; g < groups.size(); ++g) {
            if (g) {
                Ref<UIView> gap =
                    UIView::alloc()->initWithFrame({{0, rowY}, {kMenuWidth, kGroupGap}});
                gap->setBackgroundColor(groupGapColor());
                rows->addSubview(gap);
                rowY += kGroupGap;
            }
            for (size_t r = 0; r < groups[g].size(); ++r) {
                UIAction* action = groups[g][r].get();
                if (r) {
                    // Centred on the boundary between two rows: at scale 2 the line below the
                    // first row spans 43.75 to 44.25.
                    Ref<UIView> line = UIView::alloc()->initWithFrame(
                        {{0, rowY - hairline() / 2}, {kMenuWidth, hairline()}});
                    line->setBackgroundColor(UIColor::separatorColor());
                    // Lets a touch on the line through to the row beneath it.
                    line->setUserInteractionEnabled(false);
                    rows->addSubview(line);
                }
                // The index this action is about to get. Disabled actions are stored as well, so
                // tags and indexes stay in step.
                const int64_t tag = static_cast<int64_t>(_rowActions.size());
                Ref<UIView> row = makeRow(action, {{0, rowY}, {kMenuWidth, kRowHeight}}, tag);
                // A disabled row gets no recogniser, so a tap on it does nothing and the menu
                // stays open.
                if (!(action->attributes() & UIMenuElementAttributesDisabled)) {
                    Ref<UITapGestureRecognizer> choose = UITapGestureRecognizer::alloc()->init();
                    choose->addTarget_action(this, SELECTOR("handleRowTap:"));
                    row->addGestureRecognizer(choose);
                }
                // A row sits under the separator drawn above it.
                rows->insertSubview_atIndex(row, 0);
                _rowActions.emplace_back(action);
                rowY += kRowHeight;
            }
        }
        _menuPlatter = platter.get();
        menuShadow->addSubview(platter);
        _container->addSubview(menuShadow);
    }

    window->addSubview(_container);
    // Set before the fade in, since handleRowTap and dismissMenu ignore calls while it is false.
    // Together with the option that allows interaction during the animation, this makes rows work
    // from the first moment.
    _menuVisible = true;
    _container->setAlpha(0);
    UIView::animateWithDuration_delay_options_animations_completion(
        kAppearDuration, 0,
        UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionCurveEaseOut,
        [container = _container] { container->setAlpha(1); }, {});
}

void UIContextMenuInteraction::handleBackdropTap(UITapGestureRecognizer*) {
    dismissMenu();
}

void UIContextMenuInteraction::handleRowTap(UITapGestureRecognizer* tap) {
    // Once closing has begun the flag is false, so a second tap cannot run another action.
    if (!_menuVisible || !tap->view()) return;
    const int64_t tag = tap->view()->tag();
    if (tag < 0 || tag >= static_cast<int64_t>(_rowActions.size())) return;
    close(_rowActions[static_cast<size_t>(tag)]);
}

void UIContextMenuInteraction::dismissMenu() {
    // The flag is true only while _container is set, and close uses the container without a check.
    if (_menuVisible) close(nullptr);
}

// The handler runs right after the fade has been started, not when it ends, so it sees
// isMenuVisible as false while the container is still in the window. `chosen` is held by value, so
// clearing _rowActions cannot take the action away from it.
void UIContextMenuInteraction::close(Ref<UIAction> chosen) {
    // The handler called at the end may release the interaction.
    Ref<UIContextMenuInteraction> protector(this);
    _menuVisible = false;
    Ref<UIView> container = _container;
    container->setUserInteractionEnabled(false);
    // The completion holds the container strongly but the interaction weakly: the view is removed
    // in any case, while a running fade does not prolong the interaction's life.
    Weak<UIContextMenuInteraction> weakSelf(this);
    UIView::animateWithDuration_delay_options_animations_completion(
        kDismissDuration, 0, UIViewAnimationOptionCurveEaseIn,
        [container] { container->setAlpha(0); },
        [weakSelf, container](bool) {
            container->removeFromSuperview();
            Ref<UIContextMenuInteraction> self = weakSelf.lock();
            // Clears the state only if it still belongs to the container that this fade was
            // started for.
            if (self && self->_container == container) self->tearDown();
        });
    if (chosen) chosen->performWithSender(this);
}

// Runs after the fade out. Resetting _container is what lets the next press begin.
void UIContextMenuInteraction::tearDown() {
    _container = nullptr;
    _previewPlatter = nullptr;
    _menuPlatter = nullptr;
    _rowActions.clear();
    _configuration = nullptr;
}
