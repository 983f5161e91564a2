// UIView: a rectangle in the view tree, its geometry, appearance, hierarchy, layout and
// hit-testing.
//
// Ownership: a view owns its subviews (strong, back to front), its layer and its anchors; its
// superview is weak. Geometry is kept as the device keeps it: center, bounds and transform;
// frame is derived from them (and setting it with a non-identity transform is undefined, as on
// the device). Views are main-thread objects.
//
// Layout: setNeedsLayout marks a view; layoutIfNeeded runs the pass for the whole tree the view
// belongs to: Auto Layout is solved (one engine per root view, made when a constraint is first
// activated in the tree), solved frames are written into the views, and every marked view gets
// "layoutSubviews" through objc_msgSend. Solved frames are rounded to millionths of a point, so
// that rounding noise never shows. A view with translatesAutoresizingMaskIntoConstraints on
// and no constraints keeps the frame it was given; its autoresizingMask makes it follow its
// superview's size changes, both without Auto Layout (at once, when the superview's size is set)
// and inside it (as constraints).
//
// Animations: inside an animation block (animateWithDuration..., transitionWithView...), each
// change of alpha, transform, center, bounds (and so frame), background colour, and of the
// layer's animatable properties is recorded as an animation on the view's layer (see
// QuartzCore/CAAnimationScope.h); the model value is the new one at once and the renderer draws
// the presentation value at the clock's time. Hit-testing reads the model values; a view whose
// layer runs an animation without UIViewAnimationOptionAllowUserInteraction takes no touches,
// nor does its subtree.
//
// Traits: a view sees its superview's traits unless overrideUserInterfaceStyle says otherwise; a
// view with no superview sees the main screen's. When a view's traits change (a style override
// set above it, or a move into a tree of other traits), UIKit sends it "traitCollectionDidChange:"
// through objc_msgSend, parents before children, with UITraitCollection::currentTraitCollection()
// set to the view's new traits during the call.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIGeometry.h>
#include <UIKit/UIResponder.h>
#include <UIKit/UITraitCollection.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CALayer;
class NSLayoutConstraint;
class NSLayoutDimension;
class NSLayoutXAxisAnchor;
class NSLayoutYAxisAnchor;
class UIGestureRecognizer;
class UIInteraction;
class UILayoutGuide;
class UIViewController;
class UIWindow;
namespace uikit {
class LayoutEngine;
}

enum UIViewContentMode : int64_t {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
    UIViewContentModeTopLeft = 9,
    UIViewContentModeTopRight = 10,
    UIViewContentModeBottomLeft = 11,
    UIViewContentModeBottomRight = 12,
};

using UIViewAutoresizing = uint64_t;
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

enum UILayoutConstraintAxis : int64_t {
    UILayoutConstraintAxisHorizontal = 0,
    UILayoutConstraintAxisVertical = 1,
};

using UIViewAnimationOptions = uint64_t;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionLayoutSubviews = 1 << 0;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionNone = 0 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5 << 20;

// Layout priorities, 1 to 1000; 1000 is required.
using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

// An intrinsic content size component that the view does not have.
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

class UIView : public UIResponder {
    OBJC_CLASS_WITH_INIT(UIView, UIResponder)

    UIView();
    ~UIView() override;

    // Registered as "initWithFrame:"; subclasses override it to build their content. Returns the
    // view, or nil when a subclass's initialiser fails.
    virtual UIView* initWithFrame(CGRect frame);
    // Registered as "init": initWithFrame(CGRectZero), sent through objc_msgSend.
    UIView* init();

    // ---- Geometry
    // The untransformed frame when the transform is the identity, else the bounding box of the
    // transformed bounds, in the superview's coordinates.
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const { return _bounds; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return _center; }
    void setCenter(CGPoint center);
    // About the centre.
    CGAffineTransform transform() const { return _transform; }
    void setTransform(CGAffineTransform transform);

    // ---- Appearance
    CGFloat alpha() const { return _alpha; }
    void setAlpha(CGFloat alpha);
    bool hidden() const { return _hidden; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    // The layer's masksToBounds.
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool userInteractionEnabled() const { return _userInteractionEnabled; }
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _opaque = opaque; }
    UIViewContentMode contentMode() const { return _contentMode; }
    void setContentMode(UIViewContentMode mode) { _contentMode = mode; }
    // nil (the default) draws no background.
    UIColor* backgroundColor() const { return _backgroundColor.get(); }
    void setBackgroundColor(UIColor* color);
    // The view's own tint colour, else the nearest ancestor's, else the system blue. Setting nil
    // makes the view inherit again. Views whose effective tint changes get tintColorDidChange.
    UIColor* tintColor() const;
    void setTintColor(UIColor* color);
    // Registered as "tintColorDidChange"; the default does nothing.
    virtual void tintColorDidChange() {}
    int64_t tag() const { return _tag; }
    void setTag(int64_t tag) { _tag = tag; }
    // This view if its tag matches, else the first match depth-first among its subviews, or nil.
    UIView* viewWithTag(int64_t tag);
    // Never nil; made with the view and owned by it.
    CALayer* layer() const { return _layer.get(); }
    // What assistive technology reads for the view (and what tests find it by): the label set,
    // else what the kind of view says of itself (a button its image's); nil by default.
    virtual std::optional<std::string> accessibilityLabel() const { return _accessibilityLabel; }
    void setAccessibilityLabel(std::optional<std::string> label) {
        _accessibilityLabel = std::move(label);
    }

    // ---- Animations
    // Runs `animations` at once inside an animation block of `duration` seconds starting after
    // `delay` (see QuartzCore/CAAnimationScope.h). Curve options pick the timing (ease-in-out by
    // default). `completion` (may be empty) runs from the clock's tick when the animations end:
    // finished is false when one of them was replaced first. Both functions are held, with what
    // they capture, until they have run: `animations` until it returns, `completion` until the
    // animations let it go.
    static void animateWithDuration_delay_options_animations_completion(
        double duration, double delay, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool finished)> completion);
    static void
    animateWithDuration_animations_completion(double duration,
                                              const std::function<void()>& animations,
                                              std::function<void(bool finished)> completion);
    static void animateWithDuration_animations(double duration,
                                               const std::function<void()>& animations);
    // Runs `animations` on `view`'s content as one transition. With
    // UIViewAnimationOptionTransitionCrossDissolve the view's look before the block fades into
    // its look after (a picture of the old look is taken when a snapshotter is installed, see
    // setTransitionSnapshotter); property changes in the block animate as in animateWithDuration.
    static void transitionWithView_duration_options_animations_completion(
        UIView* view, double duration, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool finished)> completion);
    // Runs `actions` with animation blocks suspended: nothing it changes animates.
    static void performWithoutAnimation(const std::function<void()>& actions);
    // What transitions use to take a picture of a view's current look (the renderer installs one
    // when it loads); an empty function (the default) takes none.
    using TransitionSnapshotter = std::function<Ref<NSObject>(UIView* view)>;
    static void setTransitionSnapshotter(TransitionSnapshotter snapshotter);
    // A view of the view's bounds size showing a picture of its look now (a UIImageView of the
    // snapshotter's picture); nil without a snapshotter or when nothing could be drawn. The
    // picture is taken at once whatever `afterUpdates` says: layout here is never pending
    // across a frame.
    Ref<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);

    // ---- Gesture recognisers
    // The view holds its recognisers strongly, in the order added; a recogniser belongs to one
    // view at a time (adding it here removes it from the other). Nil does nothing.
    void addGestureRecognizer(UIGestureRecognizer* recognizer);
    void removeGestureRecognizer(UIGestureRecognizer* recognizer);
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const {
        return _gestureRecognizers;
    }
    // Registered as "gestureRecognizerShouldBegin:"; asked of the view a touch hit before a
    // recogniser of it or of an ancestor recognises. The default: true.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) { return true; }

    // ---- Interactions (UIKit/UIInteraction.h)
    // Held strongly, in the order added; adding one that belongs to another view moves it here.
    // Nil, or one already added here, does nothing.
    void addInteraction(UIInteraction* interaction);
    void removeInteraction(UIInteraction* interaction);
    const std::vector<Ref<UIInteraction>>& interactions() const { return _interactions; }

    // ---- Hierarchy
    // Back to front.
    const std::vector<Ref<UIView>>& subviews() const { return _subviews; }
    UIView* superview() const { return _superview.get(); }
    // The window at the root of this view's tree, or nil.
    UIWindow* window() const;
    // Adds at the front. A view that is already a subview of another view (or of this one) is
    // removed from there first. Adding nil, the view itself or one of its ancestors does nothing.
    void addSubview(UIView* view);
    // Index 0 is the back; an index beyond the count (or negative) is clamped to it.
    void insertSubview_atIndex(UIView* view, int64_t index);
    // With a sibling that is not a subview of this view, the view is added at the front.
    void insertSubview_belowSubview(UIView* view, UIView* sibling);
    void insertSubview_aboveSubview(UIView* view, UIView* sibling);
    void bringSubviewToFront(UIView* view);
    void sendSubviewToBack(UIView* view);
    // Also deactivates the constraints that tie this view's subtree to views outside it.
    void removeFromSuperview();
    // True for the view itself and for its descendants.
    bool isDescendantOfView(const UIView* view) const;
    // The layout guides this view owns (its safe area guide, once asked for).
    std::vector<UIView*> layoutGuides() const;
    // Notifications, registered under their selectors and sent through objc_msgSend.
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // ---- Layout
    void setNeedsLayout();
    bool needsLayout() const { return _needsLayout; }
    // Runs the layout pass of this view's tree when anything in it is pending.
    void layoutIfNeeded();
    // Registered as "layoutSubviews". The default does nothing: solved frames are applied before
    // it runs.
    virtual void layoutSubviews() {}
    // Registered as "sizeThatFits:". The default answers the current bounds size.
    virtual CGSize sizeThatFits(CGSize size);
    // Resizes the bounds to sizeThatFits(bounds size).
    void sizeToFit();

    UIViewAutoresizing autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(UIViewAutoresizing mask);
    bool autoresizesSubviews() const { return _autoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { _autoresizesSubviews = resizes; }
    bool translatesAutoresizingMaskIntoConstraints() const { return _translatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

    // ---- Auto Layout
    // Owned by the view; the same object on every call.
    NSLayoutXAxisAnchor* leadingAnchor();
    NSLayoutXAxisAnchor* trailingAnchor();
    NSLayoutXAxisAnchor* leftAnchor();
    NSLayoutXAxisAnchor* rightAnchor();
    NSLayoutXAxisAnchor* centerXAnchor();
    NSLayoutYAxisAnchor* topAnchor();
    NSLayoutYAxisAnchor* bottomAnchor();
    NSLayoutYAxisAnchor* centerYAnchor();
    NSLayoutDimension* widthAnchor();
    NSLayoutDimension* heightAnchor();

    // The active constraints installed on this view (the nearest common ancestor of their items
    // when they were activated).
    const std::vector<Ref<NSLayoutConstraint>>& constraints() const { return _constraints; }
    // Activates the constraint (this view should be an ancestor of its items).
    void addConstraint(NSLayoutConstraint* constraint);
    void removeConstraint(NSLayoutConstraint* constraint);

    // Width and height the content wants, or UIViewNoIntrinsicMetric per component (the default
    // for both). Read by Auto Layout for views with mask translation off.
    virtual CGSize intrinsicContentSize();
    // Makes the next layout pass read intrinsicContentSize() again.
    void invalidateIntrinsicContentSize();
    // Defaults 250 (hugging) and 750 (compression resistance) on both axes.
    UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority_forAxis(UILayoutPriority priority, UILayoutConstraintAxis axis);
    UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority_forAxis(UILayoutPriority priority,
                                                         UILayoutConstraintAxis axis);

    // ---- Traits
    // Never nil.
    UITraitCollection* traitCollection() const;
    // Registered as "traitCollectionDidChange:"; the default does nothing.
    virtual void traitCollectionDidChange(UITraitCollection* previousTraitCollection) {}
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return _overrideStyle; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style);
    // The level this view and its subtree are seen at; Unspecified (the default) takes the
    // superview's (a view without one has the screen's, Unspecified, seen as the base level). A
    // presentation sets Elevated on the sheet it shows.
    UIUserInterfaceLevel overrideUserInterfaceLevel() const { return _overrideLevel; }
    void setOverrideUserInterfaceLevel(UIUserInterfaceLevel level);

    // ---- Safe area
    // What of the view the status bar and the home indicator cover (the window's safe area
    // insets, see UIWindow.h, where they overlap the view's bounds in the window), in points
    // from each edge; zero for a view in no window.
    virtual UIEdgeInsets safeAreaInsets() const;
    // The bounds inset by safeAreaInsets, as a guide Auto Layout can relate views to (see
    // UILayoutGuide.h). Made on first use; the same object on every call.
    UILayoutGuide* safeAreaLayoutGuide();

    // ---- Hit-testing and coordinates
    // Registered as "hitTest:withEvent:". The frontmost descendant (or this view) containing
    // `point` (in this view's coordinates) that takes touches, or nil. A hidden view, one with
    // alpha below 0.01 and one with user interaction off take none, nor does their subtree.
    virtual UIView* hitTest_withEvent(CGPoint point, UIEvent* event);
    // Registered as "pointInside:withEvent:". True when `point` lies in the bounds.
    virtual bool pointInside_withEvent(CGPoint point, UIEvent* event);
    // Between this view's coordinates and `view`'s (nil: the window's, or the root's), through
    // every transform and bounds origin on the way. Views of two different trees give the point
    // unchanged relative to each root.
    CGPoint convertPoint_toView(CGPoint point, const UIView* view) const;
    CGPoint convertPoint_fromView(CGPoint point, const UIView* view) const;
    CGRect convertRect_toView(CGRect rect, const UIView* view) const;
    CGRect convertRect_fromView(CGRect rect, const UIView* view) const;

    UIResponder* nextResponder() const override;
    std::string description() const override;

protected:
    // The controller whose root view this is (set by UIViewController).
    UIViewController* viewController() const;

private:
    friend class uikit::LayoutEngine;
    friend class UILayoutGuide;
    friend class NSLayoutConstraint;
    friend class UIViewController;
    friend class UIWindow;

    UIView* root();
    const UIView* root() const;
    // The tree's engine, made (with everything in the tree registered) when missing.
    uikit::LayoutEngine* engine();
    uikit::LayoutEngine* engineIfAny() const;
    bool subtreeHasConstraints() const;
    // Takes the view out of its superview: deactivates the constraints that leave the subtree,
    // unregisters it from the engine, and, with `keepEngine`, gives the subtree an engine of its
    // own when it still holds constraints. No notifications.
    void detachFromSuperview(bool keepEngine);
    void insertRelative(UIView* view, UIView* sibling, bool above);
    void sizeChanged(CGSize oldSize);
    void setFrameFromLayout(CGRect frame);
    // Moves the center and resizes the bounds to `frame` (animated inside an animation block);
    // returns the size the bounds had.
    CGSize placeFrame(CGRect frame);
    void resizeSubviewsWithOldSize(CGSize oldSize);
    void geometryChangedFromOutside();
    void updateTraitsInSubtree();
    void tintChangedInSubtree();
    void windowChangedInSubtree();
    void layoutPass();
    void layoutVisit(UIView* view, uikit::LayoutEngine* engine, bool& ranLayout);
    // Moves the safe area guide to the bounds inset by the current safe area, if it has one.
    void updateSafeAreaGuide();
    // Point transforms between this view and its superview.
    CGPoint toSuperview(CGPoint point) const;
    CGPoint fromSuperview(CGPoint point) const;

    CGPoint _center;
    CGRect _bounds;
    CGAffineTransform _transform;
    CGFloat _alpha = 1;
    bool _hidden = false;
    bool _userInteractionEnabled = true;
    bool _opaque = true;
    bool _autoresizesSubviews = true;
    bool _translatesMask = true;
    bool _needsLayout = false;
    UIViewContentMode _contentMode = UIViewContentModeScaleToFill;
    UIViewAutoresizing _autoresizingMask = UIViewAutoresizingNone;
    int64_t _tag = 0;
    UIUserInterfaceStyle _overrideStyle = UIUserInterfaceStyleUnspecified;
    UIUserInterfaceLevel _overrideLevel = UIUserInterfaceLevelUnspecified;
    UILayoutPriority _hugging[2] = {UILayoutPriorityDefaultLow, UILayoutPriorityDefaultLow};
    UILayoutPriority _compression[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
    Ref<UIColor> _backgroundColor;
    Ref<UIColor> _tintColor;
    Ref<CALayer> _layer;
    Ref<UITraitCollection> _traitCollection;
    std::vector<Ref<UIView>> _subviews;
    Weak<UIView> _superview;
    Weak<UIViewController> _viewController;
    std::vector<Ref<NSLayoutConstraint>> _constraints;
    std::vector<Ref<UIGestureRecognizer>> _gestureRecognizers;
    std::vector<Ref<UIInteraction>> _interactions;
    // Not a subview: its superview is this view, but this view's subviews do not hold it.
    Ref<UILayoutGuide> _safeAreaGuide;
    std::optional<std::string> _accessibilityLabel;
    Ref<NSLayoutXAxisAnchor> _leadingAnchor, _trailingAnchor, _leftAnchor, _rightAnchor,
        _centerXAnchor;
    Ref<NSLayoutYAxisAnchor> _topAnchor, _bottomAnchor, _centerYAnchor;
    Ref<NSLayoutDimension> _widthAnchor, _heightAnchor;
    // Only on a root view whose tree uses Auto Layout.
    std::unique_ptr<uikit::LayoutEngine> _engine;
};
