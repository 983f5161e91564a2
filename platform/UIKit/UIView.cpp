/*
 * Implements a node of the view tree, joining geometry, subview order, layout, tint, traits and
 * touch lookup in one object. Position is held as a centre, a bounds rectangle and a transform,
 * and the frame is computed from them. The layout engine sits on the root of a tree, so attaching
 * or detaching a view also hands its subtree from one engine to another. A request for layout only
 * raises a flag; the later pass starts at the root and alternates solving constraints with
 * visiting views. Hooks such as layoutSubviews go out as Objective-C messages so that overrides
 * are reached, and window, trait and tint changes travel down the subtree once the tree has been
 * relinked.
 */
#include <UIKit/UIView.h>

#include <QuartzCore/CAAnimationScope.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/AutoresizingRule.h>
#include <UIKit/LayoutEngine.h>
#include <UIKit/NSLayoutConstraint.h>
#include <UIKit/NSLayoutDimension.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UIInteraction.h>
#include <UIKit/UILayoutGuide.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

OBJC_IMPLEMENT_WITH_METHODS(UIView)

void UIView::objcMethods(Class cls) {
    // Registering a member under its selector is what lets objc_msgSend find it, and lets a
    // subclass put its own method under the same selector.
    objc::addMethod<&UIView::init>(cls, "init");
    objc::addMethod<&UIView::initWithFrame>(cls, "initWithFrame:");
    objc::addMethod<&UIView::layoutSubviews>(cls, "layoutSubviews");
    objc::addMethod<&UIView::sizeThatFits>(cls, "sizeThatFits:");
    objc::addMethod<&UIView::intrinsicContentSize>(cls, "intrinsicContentSize");
    objc::addMethod<&UIView::traitCollectionDidChange>(cls, "traitCollectionDidChange:");
    objc::addMethod<&UIView::tintColorDidChange>(cls, "tintColorDidChange");
    objc::addMethod<&UIView::hitTest_withEvent>(cls, "hitTest:withEvent:");
    objc::addMethod<&UIView::pointInside_withEvent>(cls, "pointInside:withEvent:");
    objc::addMethod<&UIView::didAddSubview>(cls, "didAddSubview:");
    objc::addMethod<&UIView::willRemoveSubview>(cls, "willRemoveSubview:");
    objc::addMethod<&UIView::didMoveToSuperview>(cls, "didMoveToSuperview");
    objc::addMethod<&UIView::didMoveToWindow>(cls, "didMoveToWindow");
    objc::addMethod<&UIView::gestureRecognizerShouldBegin>(cls, "gestureRecognizerShouldBegin:");
}

namespace {

// Passes of one layoutIfNeeded before it gives up on views that keep asking for layout.
constexpr int kMaxLayoutRounds = 16;
// layoutIfNeeded called from layoutSubviews nests; beyond this depth it does nothing.
constexpr int kMaxLayoutNesting = 8;
// Counts the layoutIfNeeded calls now on this thread's stack; it goes up on entry and down on
// exit, so it is back at 0 when the outermost call returns.
thread_local int tLayoutNesting = 0;

// Sets the thread's current trait collection for a scope and restores the previous one.
class CurrentTraitsScope {
public:
    // The previous collection is read in the initialiser list, before the body replaces it, so the
    // destructor has the right value to put back.
    explicit CurrentTraitsScope(UITraitCollection* traits)
        : _saved(UITraitCollection::currentTraitCollection()) {
        UITraitCollection::setCurrentTraitCollection(traits);
    }
    ~CurrentTraitsScope() { UITraitCollection::setCurrentTraitCollection(_saved); }
    CurrentTraitsScope(const CurrentTraitsScope&) = delete;
    CurrentTraitsScope& operator=(const CurrentTraitsScope&) = delete;

private:
    // Held by reference so the previous collection is still alive when the scope ends, even if the
    // code run inside dropped it elsewhere.
    Ref<UITraitCollection> _saved;
};

// Solved values carry rounding noise (59.99999999999); whole micro-points are what is meant.
CGFloat clean(CGFloat v) {
    // Rounds to six decimals: 33.33333333 becomes 33333333.33, rounds to 33333333 and comes back
    // as 33.333333.
    return std::round(v * 1e6) / 1e6;
}

// Compares the four numbers one by one with an inclusive tolerance, the same millionth of a point
// that clean() rounds to, so noise below that does not count as a move.
bool nearlyEqual(const CGRect& a, const CGRect& b) {
    constexpr CGFloat eps = 1e-6;
    return std::abs(a.origin.x - b.origin.x) <= eps && std::abs(a.origin.y - b.origin.y) <= eps &&
           std::abs(a.size.width - b.size.width) <= eps &&
           std::abs(a.size.height - b.size.height) <= eps;
}

// Leaves out both the transform and the bounds origin: a centre of (50, 40) with a 20 by 10 size
// gives an origin of (40, 35), however the view is rotated or scrolled. Layout compares against
// this frame rather than frame().
CGRect untransformedFrame(const UIView* view) {
    const CGRect b = view->bounds();
    const CGPoint c = view->center();
    return {{c.x - b.size.width / 2, c.y - b.size.height / 2}, b.size};
}

// Either item may be null. The subtree's top view counts as inside, since isDescendantOfView
// starts its walk at the view itself.
bool refersInto(const NSLayoutConstraint* c, const UIView* subtree) {
    const UIView* first = c->firstItem();
    const UIView* second = c->secondItem();
    return (first && first->isDescendantOfView(subtree)) ||
           (second && second->isDescendantOfView(subtree));
}

// Fills the slot on first use and returns the same object afterwards. The slot keeps the
// reference; the caller gets a borrowed pointer.
template <class Anchor>
Anchor* anchor(Ref<Anchor>& slot, UIView* view, NSLayoutAttribute attribute) {
    if (!slot) {
        slot = Anchor::alloc();
        slot->initWithItem_attribute(view, attribute);
    }
    return slot.get();
}

// Records a change of an animatable view property on the view's layer when an animation block
// is running.
void animateChange(CALayer* layer, const char* key, const CAAnimationValue& from,
                   const CAAnimationValue& to) {
    // Outside an animation block there is no current scope and the change takes effect with
    // nothing recorded.
    if (CAAnimationScope* scope = CAAnimationScope::current()) scope->record(layer, key, from, to);
}

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed at exit.
UIView::TransitionSnapshotter& transitionSnapshotter() {
    static UIView::TransitionSnapshotter* const snapshotter = new UIView::TransitionSnapshotter;
    return *snapshotter;
}

Ref<CAMediaTimingFunction> timingForOptions(UIViewAnimationOptions options) {
    // The curve is a two-bit number in bits 16 and 17, not separate flags, so the field is masked
    // out and compared whole. Options of 0, as the shorter animate methods pass, reach the
    // default.
    switch (options & (3 << 16)) {
    case UIViewAnimationOptionCurveEaseIn:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case UIViewAnimationOptionCurveEaseOut:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case UIViewAnimationOptionCurveLinear:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    default:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    }
}

CAAnimationScope::Parameters parametersFor(double duration, double delay,
                                           UIViewAnimationOptions options) {
    CAAnimationScope::Parameters p;
    p.duration = duration;
    p.delay = delay;
    p.timingFunction = timingForOptions(options);
    p.allowsUserInteraction = options & UIViewAnimationOptionAllowUserInteraction;
    p.beginFromCurrentState = options & UIViewAnimationOptionBeginFromCurrentState;
    return p;
}

// No colour counts as transparent black, which gives a fade to or from an unset background a
// numeric endpoint.
CGColor resolvedOrClear(UIColor* color, UITraitCollection* traits) {
    return color ? color->resolvedComponents(traits) : CGColorMake(0, 0, 0, 0);
}

// Whether instances of a class answer "hitTest:withEvent:" and "pointInside:withEvent:" with
// UIView's own implementations, for the last class asked, until any method anywhere changes (the
// runtime's cache epoch moves then). Hit-testing asks it of every view it passes: where the
// answer is yes, the C++ member is called directly, which is what the dispatch would have
// reached. Main thread only, as UIKit.
struct OwnImplementations {
    bool hitTest = false;
    bool pointInside = false;
};

// Holds a single entry. The null class it starts with matches no real class, so the first question
// is always looked up.
struct OwnImplementationsMemo {
    Class cls = nullptr;
    uint64_t epoch = 0;
    OwnImplementations own;
};
// Initialised at compile time, so it is ready before any code runs and reading it needs no
// initialisation check.
constinit OwnImplementationsMemo gOwnMemo;

// Finds the answer by comparing the function the runtime would pick for the class with the
// trampoline that leads to UIView's member. Any other address means an override, and the caller
// must then send the message.
OwnImplementations ownImplementations(Class cls) {
    // Read before the lookups: if a method changes while they run, the memo is stored with the
    // older epoch and the next call looks again.
    const uint64_t epoch = objc::detail::gCacheEpoch.load(std::memory_order_acquire);
    if (cls == gOwnMemo.cls && epoch == gOwnMemo.epoch) return gOwnMemo.own;
    const IMP hit = reinterpret_cast<IMP>(&objc::Trampoline<&UIView::hitTest_withEvent>::call);
    const IMP inside =
        reinterpret_cast<IMP>(&objc::Trampoline<&UIView::pointInside_withEvent>::call);
    gOwnMemo = {cls,
                epoch,
                {class_getMethodImplementation(cls, SELECTOR("hitTest:withEvent:")) == hit,
                 class_getMethodImplementation(cls, SELECTOR("pointInside:withEvent:")) == inside}};
    return gOwnMemo.own;
}

} // namespace

// A new view starts with the screen's traits, so traitCollection() has an answer before the view
// joins a tree, and with the layout flag up, so the first pass calls layoutSubviews.
UIView::UIView() : _layer(CALayer::alloc()->init()) {
    _layer->setDelegate(this);
    _traitCollection = UIScreen::mainScreen()->traitCollection();
    _needsLayout = true;
}

UIView::~UIView() {
    // No engine work while the tree comes apart: the engine goes first, then constraints are
    // marked inactive directly (calls that would retain this view are off limits now).
    _engine.reset();
    // A constraint can outlive this view if others hold it, so it must stop naming the view as the
    // place where it is installed.
    for (const Ref<NSLayoutConstraint>& c : _constraints) {
        c->_active = false;
        c->_installedOn = nullptr;
    }
}

// Writes the fields directly, so nothing is animated, no engine is told and no subview is resized.
// A frame of (10, 20, 100, 50) becomes a centre of (60, 45) and bounds of (0, 0, 100, 50).
UIView* UIView::initWithFrame(CGRect frame) {
    _center = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    _bounds = {{0, 0}, frame.size};
    return this;
}

// Sent as a message so that a subclass overriding only initWithFrame: is also set up through plain
// init.
UIView* UIView::init() {
    return objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero);
}

// ---- Geometry

CGRect UIView::frame() const {
    if (CGAffineTransformIsIdentity(_transform)) return untransformedFrame(this);
    const CGSize s = _bounds.size;
    // The box is centred on zero so the transform turns it about the view's centre. A 100 by 50
    // view centred at (60, 45) and rotated a quarter turn gives a frame of (35, -5, 50, 100), the
    // upright box around the result.
    const CGRect local{{-s.width / 2, -s.height / 2}, s};
    return CGRectOffset(CGRectApplyAffineTransform(local, _transform), _center.x, _center.y);
}

// The route for callers outside layout. The new geometry is stored first, then the engine is told,
// even if the frame is the same, and only a changed size goes on to the subviews.
void UIView::setFrame(CGRect frame) {
    const CGSize old = placeFrame(frame);
    geometryChangedFromOutside();
    if (old != frame.size) sizeChanged(old);
}

// For frames that layout itself has worked out: unlike setFrame it does not report back to the
// engine, but a new size still marks this view for layout and reaches its subviews.
void UIView::setFrameFromLayout(CGRect frame) {
    const CGSize old = placeFrame(frame);
    if (old != frame.size) sizeChanged(old);
}

// Shared by both frame setters. It returns the old size because the caller needs it after the
// fields are overwritten, both to see whether the size changed and to scale the subviews.
CGSize UIView::placeFrame(CGRect frame) {
    const CGSize old = _bounds.size;
    const CGPoint center{frame.origin.x + frame.size.width / 2,
                         frame.origin.y + frame.size.height / 2};
    // Recorded before the assignments below, since the starting values are read from the fields.
    // The bounds origin is kept, so a scrolled view stays scrolled.
    animateChange(_layer, "position", _center, center);
    animateChange(_layer, "bounds", _bounds, CGRect{_bounds.origin, frame.size});
    _center = center;
    _bounds.size = frame.size;
    return old;
}

void UIView::setBounds(CGRect bounds) {
    const CGSize old = _bounds.size;
    animateChange(_layer, "bounds", _bounds, bounds);
    _bounds = bounds;
    // A change of origin alone, as in scrolling, needs no layout: the subviews keep their frames
    // and only the coordinate mapping moves.
    if (old != bounds.size) {
        geometryChangedFromOutside();
        sizeChanged(old);
    }
}

// Moving the centre leaves the size alone, so the engine is told but neither this view nor its
// subviews are marked for layout.
void UIView::setCenter(CGPoint center) {
    animateChange(_layer, "position", _center, center);
    _center = center;
    geometryChangedFromOutside();
}

void UIView::geometryChangedFromOutside() {
    if (uikit::LayoutEngine* e = engineIfAny()) e->geometryChanged(this);
}

void UIView::sizeChanged(CGSize oldSize) {
    // The mark stays on this view; subviews get theirs only if the resize below changes their own
    // size.
    setNeedsLayout();
    if (_autoresizesSubviews) resizeSubviewsWithOldSize(oldSize);
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    const CGSize now = _bounds.size;
    // Walks a copy that holds references, so a change to the subview list during the resize cannot
    // invalidate the loop.
    const std::vector<Ref<UIView>> subviews = _subviews;
    for (const Ref<UIView>& sub : subviews) {
        const UIViewAutoresizing m = sub->_autoresizingMask;
        // Views laid out by constraints follow them, not the mask.
        if (!sub->_translatesMask || m == UIViewAutoresizingNone) continue;
        // The mask works on the frame before any transform, so a rotated subview is resized by its
        // own size and not by the larger box around it.
        const CGRect f = untransformedFrame(sub);
        // One rule per axis, built from the near margin, the length and the parent's old length,
        // with flags for which of the near margin, length and far margin may flex. It then maps
        // the origin and the length to the parent's new size.
        const auto h = uikit::AutoresizingRule::make(
            f.origin.x, f.size.width, oldSize.width, m & UIViewAutoresizingFlexibleLeftMargin,
            m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        const auto v = uikit::AutoresizingRule::make(
            f.origin.y, f.size.height, oldSize.height, m & UIViewAutoresizingFlexibleTopMargin,
            m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        // A subview whose size changes here goes through sizeChanged in turn, which is how one
        // resize reaches deeper levels.
        sub->setFrameFromLayout({{h.position(f.origin.x, oldSize.width, now.width),
                                  v.position(f.origin.y, oldSize.height, now.height)},
                                 {h.length(f.size.width, oldSize.width, now.width),
                                  v.length(f.size.height, oldSize.height, now.height)}});
    }
}

// ---- Appearance

bool UIView::clipsToBounds() const {
    return _layer->masksToBounds();
}
void UIView::setClipsToBounds(bool clips) {
    _layer->setMasksToBounds(clips);
}

void UIView::setBackgroundColor(UIColor* color) {
    // Colours are resolved only while a block is running, and under this view's traits, because
    // the animation needs fixed components. The field below keeps the colour object itself, so a
    // later change of traits can resolve it anew.
    if (CAAnimationScope::current() && color != _backgroundColor.get())
        animateChange(_layer, "backgroundColor",
                      resolvedOrClear(_backgroundColor, traitCollection()),
                      resolvedOrClear(color, traitCollection()));
    _backgroundColor = color;
}

void UIView::setAlpha(CGFloat alpha) {
    animateChange(_layer, "opacity", _alpha, alpha);
    _alpha = alpha;
}

void UIView::setTransform(CGAffineTransform transform) {
    animateChange(_layer, "transform", _transform, transform);
    _transform = transform;
}

// ---- Animations

void UIView::animateWithDuration_delay_options_animations_completion(
    double duration, double delay, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion) {
    // The scope lives until this method returns, and the block runs inside it, so the property
    // setters it calls find the scope through CAAnimationScope::current() and record into it. The
    // completion is moved into the scope, not called here.
    CAAnimationScope scope(parametersFor(duration, delay, options), std::move(completion));
    if (animations) animations();
}

void UIView::animateWithDuration_animations_completion(double duration,
                                                       const std::function<void()>& animations,
                                                       std::function<void(bool)> completion) {
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, animations,
                                                            std::move(completion));
}

void UIView::animateWithDuration_animations(double duration,
                                            const std::function<void()>& animations) {
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, animations, {});
}

void UIView::transitionWithView_duration_options_animations_completion(
    UIView* view, double duration, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion) {
    CAAnimationScope scope(parametersFor(duration, 0, options), std::move(completion));
    // The transition is a three-bit number in bits 20 to 22 and is compared whole; testing one bit
    // could also match another transition that shares it.
    const bool dissolve = (options & (7 << 20)) == UIViewAnimationOptionTransitionCrossDissolve;
    if (view && dissolve) {
        Ref<CABasicAnimation> transition = CABasicAnimation::animationWithKeyPath("transition");
        transition->setFromValue(0.0);
        transition->setToValue(1.0);
        // The picture has to be taken before the block below runs, or it would show the new
        // contents instead of the old ones being faded out. With no snapshotter set the fade is
        // still attached, just without contents.
        if (const TransitionSnapshotter& snap = transitionSnapshotter())
            transition->setContents(snap(view));
        scope.attach(view->layer(), "transition", transition);
    }
    if (animations) animations();
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    // In force until the block has returned, so it covers what the block calls as well.
    CAAnimationScope::WithoutAnimation guard;
    if (actions) actions();
}

// One snapshotter serves the whole process. Setting an empty function removes it, and both users
// test for that before calling.
void UIView::setTransitionSnapshotter(TransitionSnapshotter snapshotter) {
    transitionSnapshotter() = std::move(snapshotter);
}

Ref<UIView> UIView::snapshotViewAfterScreenUpdates(bool) {
    const TransitionSnapshotter& snap = transitionSnapshotter();
    if (!snap) return nullptr;
    Ref<NSObject> picture = snap(this);
    // The snapshotter may return any object, but an image view can only show a UIImage, so other
    // kinds end in null, as does a missing picture.
    if (!picture || !picture->isKindOfClass(UIImage::objcClass())) return nullptr;
    Ref<UIImageView> view =
        UIImageView::alloc()->initWithImage(static_cast<UIImage*>(picture.get()));
    // The result has the size of this view's bounds, sits at the origin and has no superview; the
    // caller places it.
    view->setFrame({{0, 0}, _bounds.size});
    return view;
}

// ---- Gesture recognisers

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer) {
    if (!recognizer) return;
    // Removing the recogniser from its old view may drop the last other reference, so one is held
    // across the move.
    Ref<UIGestureRecognizer> protector(recognizer);
    if (UIView* old = recognizer->view()) {
        // Already here: returning keeps the list free of duplicates and leaves the recogniser's
        // place in it.
        if (old == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    _gestureRecognizers.push_back(protector);
    recognizer->setView(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer) {
    auto it = std::find(_gestureRecognizers.begin(), _gestureRecognizers.end(),
                        Ref<UIGestureRecognizer>(recognizer));
    if (it == _gestureRecognizers.end()) return;
    // The list may hold the last reference, and setView is still to be called after the erase.
    Ref<UIGestureRecognizer> protector(recognizer);
    _gestureRecognizers.erase(it);
    recognizer->setView(nullptr);
}

// ---- Interactions

void UIView::addInteraction(UIInteraction* interaction) {
    if (!interaction) return;
    Ref<UIInteraction> protector(interaction);
    if (UIView* old = interaction->view()) {
        if (old == this) return;
        old->removeInteraction(interaction);
    }
    // Sent before the list and the back pointer change, while didMoveToView: below comes after
    // both, so an interaction sees the old state in the first and the new one in the second.
    objc_msgSend<void>(interaction, SELECTOR("willMoveToView:"), this);
    _interactions.push_back(protector);
    interaction->_view = this;
    objc_msgSend<void>(interaction, SELECTOR("didMoveToView:"), this);
}

void UIView::removeInteraction(UIInteraction* interaction) {
    auto it =
        std::find(_interactions.begin(), _interactions.end(), Ref<UIInteraction>(interaction));
    if (it == _interactions.end()) return;
    Ref<UIInteraction> protector(interaction);
    // The cast matters because the message template takes its argument types from the call, and a
    // bare nullptr has a type of its own rather than a view pointer's.
    objc_msgSend<void>(interaction, SELECTOR("willMoveToView:"), static_cast<UIView*>(nullptr));
    _interactions.erase(it);
    interaction->_view = nullptr;
    objc_msgSend<void>(interaction, SELECTOR("didMoveToView:"), static_cast<UIView*>(nullptr));
}

UIColor* UIView::tintColor() const {
    // The nearest view with its own tint wins, starting with this one, so nothing inherited is
    // stored and a move in the tree changes the answer by itself.
    for (const UIView* v = this; v; v = v->superview())
        if (v->_tintColor) return v->_tintColor.get();
    return UIColor::systemBlueColor();
}

void UIView::setTintColor(UIColor* color) {
    // Keeps the old effective colour alive, as the assignment may release it. Comparing effective
    // colours means that setting the colour already inherited notifies nobody.
    Ref<UIColor> before(tintColor());
    _tintColor = color;
    if (!before->isEqual(tintColor())) tintChangedInSubtree();
}

// Tells this view first, then its subviews, and stops at those with a tint of their own, because
// they hide the change from everything below them.
void UIView::tintChangedInSubtree() {
    Ref<UIView> protector(this);
    objc_msgSend<void>(this, SELECTOR("tintColorDidChange"));
    const std::vector<Ref<UIView>> subviews = _subviews;
    for (const Ref<UIView>& sub : subviews)
        if (!sub->_tintColor) sub->tintChangedInSubtree();
}

// Depth first with the view itself checked before its subviews, so the earliest match in that
// order wins; null if none matches.
UIView* UIView::viewWithTag(int64_t tag) {
    if (_tag == tag) return this;
    for (const Ref<UIView>& sub : _subviews)
        if (UIView* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- Hierarchy

UIView* UIView::root() {
    UIView* v = this;
    while (UIView* up = v->superview())
        v = up;
    return v;
}

const UIView* UIView::root() const {
    const UIView* v = this;
    while (const UIView* up = v->superview())
        v = up;
    return v;
}

UIWindow* UIView::window() const {
    // The window is found by walking up and is not stored: a tree whose root is not a UIWindow has
    // none, and a window answers with itself.
    const UIView* r = root();
    if (!r->isKindOfClass(UIWindow::objcClass())) return nullptr;
    return static_cast<UIWindow*>(const_cast<UIView*>(r));
}

UIViewController* UIView::viewController() const {
    return _viewController.get();
}

// A view counts as a descendant of itself. insertSubview_atIndex relies on this to refuse adding a
// view to itself; null gives false.
bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    for (const UIView* v = this; v; v = v->superview())
        if (v == view) return true;
    return false;
}

void UIView::addSubview(UIView* view) {
    // If the view is already here, the index is one too large once it has been taken out, and the
    // clamp corrects it: of three subviews, index 3 becomes 2.
    insertSubview_atIndex(view, static_cast<int64_t>(_subviews.size()));
}

void UIView::insertSubview_atIndex(UIView* view, int64_t index) {
    // Refuses this view itself and any of its ancestors, since either would close the tree into a
    // loop and the walks up to the root would not end.
    if (!view || isDescendantOfView(view)) return;
    Ref<UIView> protector(view);

    // A move within the same parent only reorders the list. The view is not detached, so its
    // constraints stay active and no hooks are sent.
    if (view->superview() == this) {
        _subviews.erase(std::find(_subviews.begin(), _subviews.end(), protector));
        const int64_t at = std::clamp<int64_t>(index, 0, static_cast<int64_t>(_subviews.size()));
        _subviews.insert(_subviews.begin() + at, protector);
        setNeedsLayout();
        return;
    }

    // Tint and window are read before the view leaves its old parent, as both are found by walking
    // up and would be lost afterwards.
    Ref<UIColor> tintBefore(view->tintColor());
    UIWindow* windowBefore = view->window();
    // Passing false builds no engine for the loose subtree, which is about to join this tree's.
    if (view->superview()) view->detachFromSuperview(false);

    const int64_t at = std::clamp<int64_t>(index, 0, static_cast<int64_t>(_subviews.size()));
    _subviews.insert(_subviews.begin() + at, protector);
    view->_superview = this;

    // The subtree's own engine, if it had one, gives way to this tree's.
    const bool hadEngine = view->_engine != nullptr;
    view->_engine.reset();
    // An engine already at this root takes the subtree in. Otherwise one is made only if the
    // subtree had an engine or holds constraints.
    if (uikit::LayoutEngine* e = engineIfAny())
        e->addSubtree(view);
    else if (hadEngine || view->subtreeHasConstraints())
        engine();

    setNeedsLayout();
    view->setNeedsLayout();
    // From here on the hooks run other code, so the links, the engine and the layout flags are
    // already in their final state. Window, traits and tint follow in that order, the window and
    // the tint only if they differ from before.
    objc_msgSend<void>(this, SELECTOR("didAddSubview:"), view);
    objc_msgSend<void>(view, SELECTOR("didMoveToSuperview"));
    if (view->window() != windowBefore) view->windowChangedInSubtree();
    view->updateTraitsInSubtree();
    if (!view->_tintColor && !tintBefore->isEqual(view->tintColor())) view->tintChangedInSubtree();
}

void UIView::insertRelative(UIView* view, UIView* sibling, bool above) {
    // Without a usable sibling in this view the request turns into a plain append.
    if (!view || !sibling || sibling == view || sibling->superview() != this) {
        addSubview(view);
        return;
    }
    if (view->superview() == this) {
        Ref<UIView> protector(view);
        // Taken out before the sibling is looked up, because the removal shifts later positions.
        // Moving A above C in A, B, C leaves B, C, finds C at 1 and inserts at 2, giving B, C, A.
        _subviews.erase(std::find(_subviews.begin(), _subviews.end(), protector));
        const auto at = std::find(_subviews.begin(), _subviews.end(), Ref<UIView>(sibling));
        _subviews.insert(above ? at + 1 : at, protector);
        setNeedsLayout();
        return;
    }
    const auto at = std::find(_subviews.begin(), _subviews.end(), Ref<UIView>(sibling));
    insertSubview_atIndex(view, (at - _subviews.begin()) + (above ? 1 : 0));
}

void UIView::insertSubview_belowSubview(UIView* view, UIView* sibling) {
    insertRelative(view, sibling, false);
}

void UIView::insertSubview_aboveSubview(UIView* view, UIView* sibling) {
    insertRelative(view, sibling, true);
}

void UIView::bringSubviewToFront(UIView* view) {
    // The index is clamped to the end of the list. Hit-testing starts at that end, so the last
    // subview is the front one.
    if (view && view->superview() == this) insertSubview_atIndex(view, INT64_MAX);
}

void UIView::sendSubviewToBack(UIView* view) {
    if (view && view->superview() == this) insertSubview_atIndex(view, 0);
}

void UIView::removeFromSuperview() {
    if (!superview()) return;
    // The parent's list may hold the last reference to this view, which still has hooks to send
    // after it has left.
    Ref<UIView> protector(this);
    Ref<UIColor> tintBefore(tintColor());
    UIWindow* windowBefore = window();
    // Passing true gives the loose subtree an engine of its own if it still holds constraints, so
    // it can be laid out while it has no parent.
    detachFromSuperview(true);
    objc_msgSend<void>(this, SELECTOR("didMoveToSuperview"));
    // The old window is enough to test: once detached, the view is a root of its own and that
    // window is no longer above it.
    if (windowBefore) windowChangedInSubtree();
    updateTraitsInSubtree();
    if (!_tintColor && !tintBefore->isEqual(tintColor())) tintChangedInSubtree();
}

// Needs a superview, as the parent is used without a test; the callers here check first. The order
// is: constraints, engine, hook, list, back pointer.
void UIView::detachFromSuperview(bool keepEngine) {
    UIView* parent = superview();
    Ref<UIView> protector(this);
    // Constraints that tie this subtree to the outside can be kept by any ancestor, so the whole
    // chain is searched. Those installed inside the subtree are left alone and go with it.
    for (UIView* a = parent; a; a = a->superview()) {
        // Copied because switching a constraint off may take it out of the list being walked.
        const std::vector<Ref<NSLayoutConstraint>> installed = a->_constraints;
        for (const Ref<NSLayoutConstraint>& c : installed)
            if (refersInto(c, this)) c->setActive(false);
    }
    if (uikit::LayoutEngine* e = parent->engineIfAny()) e->removeSubtree(this);
    // Sent while the view is still in the list and still names its superview, so the parent's
    // override can look at both.
    objc_msgSend<void>(parent, SELECTOR("willRemoveSubview:"), this);
    auto& siblings = parent->_subviews;
    // A layout guide names its owner as superview without being one of its subviews.
    if (auto it = std::find(siblings.begin(), siblings.end(), protector); it != siblings.end())
        siblings.erase(it);
    _superview = nullptr;
    parent->setNeedsLayout();
    // Has to follow the clearing of the back pointer: only now is this view a root, and engine()
    // builds on the root it finds.
    if (keepEngine && subtreeHasConstraints()) engine();
}

// Tells the view before its subviews and walks a copy, since didMoveToWindow may add or remove
// views.
void UIView::windowChangedInSubtree() {
    Ref<UIView> protector(this);
    objc_msgSend<void>(this, SELECTOR("didMoveToWindow"));
    const std::vector<Ref<UIView>> subviews = _subviews;
    for (const Ref<UIView>& sub : subviews)
        sub->windowChangedInSubtree();
}

bool UIView::subtreeHasConstraints() const {
    if (!_constraints.empty()) return true;
    for (const Ref<UIView>& sub : _subviews)
        if (sub->subtreeHasConstraints()) return true;
    return false;
}

// ---- Layout

uikit::LayoutEngine* UIView::engine() {
    UIView* r = root();
    if (!r->_engine) r->_engine = std::make_unique<uikit::LayoutEngine>(r);
    return r->_engine.get();
}

uikit::LayoutEngine* UIView::engineIfAny() const {
    return root()->_engine.get();
}

void UIView::setNeedsLayout() {
    // There is no need to tell the ancestors, because a pass starts at the root and checks the
    // flag of each view it visits.
    _needsLayout = true;
}

// Lays out the whole tree from the root, not just this view's part, and holds the root in case a
// layoutSubviews releases it.
void UIView::layoutIfNeeded() {
    if (tLayoutNesting >= kMaxLayoutNesting) return;
    ++tLayoutNesting;
    Ref<UIView> protector(root());
    protector->layoutPass();
    --tLayoutNesting;
}

void UIView::layoutPass() {
    // A tree whose root lost its engine (the old root was freed) but still holds constraints.
    if (!_engine && subtreeHasConstraints()) engine();
    // Each round solves, then visits. With one view flagged, round one runs its layoutSubviews and
    // sets ranLayout; round two finds nothing to run and no constraint changed, and the loop ends.
    // Views that keep raising the flag are cut off at the limit.
    for (int round = 0; round < kMaxLayoutRounds; ++round) {
        uikit::LayoutEngine* e = _engine.get();
        if (e) e->update();
        bool ranLayout = false;
        layoutVisit(this, e, ranLayout);
        // Done when no view asked for layout and no constraint changed meanwhile.
        // Re-read: a layoutSubviews may have moved this tree under another and its engine with it.
        if (!ranLayout && !(_engine && _engine->update())) break;
    }
}

// Runs with the pass's root as this. A view first hands its subviews their solved frames, then
// runs its own layoutSubviews, which therefore sees them in place, and only then goes down a
// level.
void UIView::layoutVisit(UIView* view, uikit::LayoutEngine* e, bool& ranLayout) {
    Ref<UIView> protector(view);
    view->updateSafeAreaGuide();
    // A layoutSubviews earlier in the pass may have moved the tree and dropped its engine, leaving
    // e stale, so e is used only while it is still the one this root owns.
    if (e && _engine.get() == e) {
        for (const Ref<UIView>& sub : view->_subviews) {
            const std::optional<CGRect> solved = e->solvedFrame(sub);
            // No value means the engine has no frame for this subview, which then keeps the one it
            // has.
            if (!solved) continue;
            const CGRect f{{clean(solved->origin.x), clean(solved->origin.y)},
                           {clean(solved->size.width), clean(solved->size.height)}};
            // Setting a frame that differs only by noise could raise the layout flag again and
            // keep the pass from settling.
            if (!nearlyEqual(f, untransformedFrame(sub))) sub->setFrameFromLayout(f);
        }
    }
    if (view->_needsLayout) {
        // Lowered before the call, so that a setNeedsLayout made from inside layoutSubviews
        // survives and is met in the next round.
        view->_needsLayout = false;
        ranLayout = true;
        UIViewController* controller = view->_viewController.get();
        objc_msgSend<void>(controller, SELECTOR("viewWillLayoutSubviews"));
        objc_msgSend<void>(view, SELECTOR("layoutSubviews"));
        objc_msgSend<void>(controller, SELECTOR("viewDidLayoutSubviews"));
    }
    // The copy allows layoutSubviews to edit the list, and the superview test below skips a
    // subview that was removed or moved elsewhere meanwhile. The engine is fetched afresh for each
    // one.
    const std::vector<Ref<UIView>> subviews = view->_subviews;
    for (const Ref<UIView>& sub : subviews)
        if (sub->superview() == view) layoutVisit(sub, _engine.get(), ranLayout);
}

// By default the current size fits, so sizeToFit changes nothing until a subclass overrides this.
CGSize UIView::sizeThatFits(CGSize) {
    return _bounds.size;
}

void UIView::sizeToFit() {
    CGRect f = frame();
    // Sent as a message so that an override supplies the size. The origin is kept, so growth goes
    // to the right and downwards and the centre moves.
    f.size = objc_msgSend<CGSize>(this, SELECTOR("sizeThatFits:"), _bounds.size);
    setFrame(f);
}

void UIView::setAutoresizingMask(UIViewAutoresizing mask) {
    if (mask == _autoresizingMask) return;
    _autoresizingMask = mask;
    geometryChangedFromOutside();
}

// Switches the view between being placed by its frame and mask and being placed by constraints.
// The engine is told of both geometry and intrinsic size, and the parent is marked for layout.
void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    if (translates == _translatesMask) return;
    _translatesMask = translates;
    if (uikit::LayoutEngine* e = engineIfAny()) {
        e->geometryChanged(this);
        e->intrinsicChanged(this);
    }
    if (UIView* parent = superview()) parent->setNeedsLayout();
}

// ---- Auto Layout

NSLayoutXAxisAnchor* UIView::leadingAnchor() {
    return anchor(_leadingAnchor, this, NSLayoutAttributeLeading);
}
NSLayoutXAxisAnchor* UIView::trailingAnchor() {
    return anchor(_trailingAnchor, this, NSLayoutAttributeTrailing);
}
NSLayoutXAxisAnchor* UIView::leftAnchor() {
    return anchor(_leftAnchor, this, NSLayoutAttributeLeft);
}
NSLayoutXAxisAnchor* UIView::rightAnchor() {
    return anchor(_rightAnchor, this, NSLayoutAttributeRight);
}
NSLayoutXAxisAnchor* UIView::centerXAnchor() {
    return anchor(_centerXAnchor, this, NSLayoutAttributeCenterX);
}
NSLayoutYAxisAnchor* UIView::topAnchor() {
    return anchor(_topAnchor, this, NSLayoutAttributeTop);
}
NSLayoutYAxisAnchor* UIView::bottomAnchor() {
    return anchor(_bottomAnchor, this, NSLayoutAttributeBottom);
}
NSLayoutYAxisAnchor* UIView::centerYAnchor() {
    return anchor(_centerYAnchor, this, NSLayoutAttributeCenterY);
}
NSLayoutDimension* UIView::widthAnchor() {
    return anchor(_widthAnchor, this, NSLayoutAttributeWidth);
}
NSLayoutDimension* UIView::heightAnchor() {
    return anchor(_heightAnchor, this, NSLayoutAttributeHeight);
}

void UIView::addConstraint(NSLayoutConstraint* constraint) {
    // Only activates the constraint; this view is not passed on, so calling it here does not by
    // itself make this the view it is installed on.
    if (constraint) constraint->setActive(true);
}

void UIView::removeConstraint(NSLayoutConstraint* constraint) {
    // A constraint installed on another view is left active.
    if (constraint && constraint->installedView() == this) constraint->setActive(false);
}

// The no-metric value on both axes says that the view has no natural size of its own; a subclass
// with content overrides this.
CGSize UIView::intrinsicContentSize() {
    return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

void UIView::invalidateIntrinsicContentSize() {
    if (uikit::LayoutEngine* e = engineIfAny()) e->intrinsicChanged(this);
    setNeedsLayout();
    // The parent is marked as well, since it may place this view and its neighbours by that size.
    if (UIView* parent = superview()) parent->setNeedsLayout();
}

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
    // Slot 0 is horizontal and slot 1 vertical; the compression priorities use the same order.
    return _hugging[axis == UILayoutConstraintAxisVertical ? 1 : 0];
}

void UIView::setContentHuggingPriority_forAxis(UILayoutPriority priority,
                                               UILayoutConstraintAxis axis) {
    // Priorities are held between 1 and required: 0 is stored as 1. The engine is then told
    // through the same path as a new intrinsic size, because the priority decides how firmly that
    // size is held.
    _hugging[axis == UILayoutConstraintAxisVertical ? 1 : 0] =
        std::clamp(priority, 1.0f, UILayoutPriorityRequired);
    invalidateIntrinsicContentSize();
}

UILayoutPriority
UIView::contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const {
    return _compression[axis == UILayoutConstraintAxisVertical ? 1 : 0];
}

void UIView::setContentCompressionResistancePriority_forAxis(UILayoutPriority priority,
                                                             UILayoutConstraintAxis axis) {
    // Same range and same follow-up as the hugging priority, but for resistance to being made
    // smaller than the content.
    _compression[axis == UILayoutConstraintAxisVertical ? 1 : 0] =
        std::clamp(priority, 1.0f, UILayoutPriorityRequired);
    invalidateIntrinsicContentSize();
}

// ---- Traits

UITraitCollection* UIView::traitCollection() const {
    return _traitCollection.get();
}

void UIView::setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    if (style == _overrideStyle) return;
    _overrideStyle = style;
    updateTraitsInSubtree();
}

void UIView::setOverrideUserInterfaceLevel(UIUserInterfaceLevel level) {
    if (level == _overrideLevel) return;
    _overrideLevel = level;
    updateTraitsInSubtree();
}

// Works out style and level separately: the view's own override first, then the superview's
// current value, then the screen's. The scale always comes from the screen.
void UIView::updateTraitsInSubtree() {
    UITraitCollection* screen = UIScreen::mainScreen()->traitCollection();
    UIUserInterfaceStyle style = _overrideStyle;
    if (style == UIUserInterfaceStyleUnspecified)
        style = superview() ? superview()->traitCollection()->userInterfaceStyle()
                            : screen->userInterfaceStyle();
    UIUserInterfaceLevel level = _overrideLevel;
    if (level == UIUserInterfaceLevelUnspecified)
        level = superview() ? superview()->traitCollection()->userInterfaceLevel()
                            : screen->userInterfaceLevel();
    const CGFloat scale = screen->displayScale();
    // Stopping here also spares the subviews, whose inherited values come from this view and so
    // have not changed. A view that overrides the style to light ends the walk when only the style
    // above it turns dark.
    if (_traitCollection && _traitCollection->userInterfaceStyle() == style &&
        _traitCollection->userInterfaceLevel() == level &&
        _traitCollection->displayScale() == scale)
        return;

    Ref<UIView> protector(this);
    // Kept alive because the assignment below may release it and the message still passes it on.
    Ref<UITraitCollection> previous = _traitCollection;
    _traitCollection =
        UITraitCollection::traitCollectionWithUserInterfaceStyle_userInterfaceLevel_displayScale(
            style, level, scale);
    {
        // Makes the new traits current while the hook runs, so code that asks for the current
        // collection gets this view's. The scope closes before the subviews, each of which sets
        // its own.
        CurrentTraitsScope scope(_traitCollection);
        objc_msgSend<void>(this, SELECTOR("traitCollectionDidChange:"), previous.get());
    }
    const std::vector<Ref<UIView>> subviews = _subviews;
    for (const Ref<UIView>& sub : subviews)
        if (sub->superview() == this) sub->updateTraitsInSubtree();
}

// ---- Safe area

UIEdgeInsets UIView::safeAreaInsets() const {
    UIWindow* w = window();
    // Outside a window there is nothing to keep clear of, so the insets are zero.
    if (!w || w == this) return w ? w->safeAreaInsets() : UIEdgeInsetsZero;
    const UIEdgeInsets outer = w->safeAreaInsets();
    const CGRect wb = w->bounds();
    // A null target converts to the root's coordinates, and the root is the window here, so the
    // rectangle can be compared with the window's bounds.
    const CGRect r = convertRect_toView(_bounds, nullptr);
    // An inset is neither negative nor larger than the view. The inner max keeps the upper limit
    // at 0 or more, as std::clamp needs limits in order.
    auto clampTo = [](CGFloat v, CGFloat max) { return std::clamp(v, 0.0, std::max(0.0, max)); };
    // Each inset is the part of the view that lies under the window's margin. With a top inset of
    // 50 in a window starting at 0, a view 100 high at y 20 gets 30, and one at y 60 gets 0.
    return {clampTo(wb.origin.y + outer.top - r.origin.y, r.size.height),
            clampTo(wb.origin.x + outer.left - r.origin.x, r.size.width),
            clampTo(CGRectGetMaxY(r) - (CGRectGetMaxY(wb) - outer.bottom), r.size.height),
            clampTo(CGRectGetMaxX(r) - (CGRectGetMaxX(wb) - outer.right), r.size.width)};
}

UILayoutGuide* UIView::safeAreaLayoutGuide() {
    if (!_safeAreaGuide) {
        _safeAreaGuide =
            UILayoutGuide::alloc()->initWithFrame(UIEdgeInsetsInsetRect(_bounds, safeAreaInsets()));
        // The guide names this view as its superview without entering the subview list, so walks
        // up from it reach the root and its engine, while subview walks such as hit-testing do not
        // meet it.
        _safeAreaGuide->_superview = this;
        if (uikit::LayoutEngine* e = engineIfAny()) e->addSubtree(_safeAreaGuide);
    }
    return _safeAreaGuide.get();
}

std::vector<UIView*> UIView::layoutGuides() const {
    if (!_safeAreaGuide) return {};
    return {_safeAreaGuide.get()};
}

void UIView::updateSafeAreaGuide() {
    if (!_safeAreaGuide) return;
    const CGRect wanted = UIEdgeInsetsInsetRect(_bounds, safeAreaInsets());
    // Uses setFrame and not the layout variant, so the engine hears of the move and constraints
    // tied to the guide can follow. The comparison avoids telling it on every visit.
    if (!nearlyEqual(_safeAreaGuide->frame(), wanted)) _safeAreaGuide->setFrame(wanted);
}

// ---- Hit-testing and coordinates

UIView* UIView::hitTest_withEvent(CGPoint point, UIEvent* event) {
    // Any of these rules out the whole subtree, not only this view, since the subviews are never
    // asked.
    if (_hidden || !_userInteractionEnabled || _alpha < 0.01) return nullptr;
    const bool inside =
        ownImplementations(objcClassOfInstance()).pointInside
            ? pointInside_withEvent(point, event)
            : objc_msgSend<bool>(this, SELECTOR("pointInside:withEvent:"), point, event);
    // A subview reaching outside this view's bounds gets no touches there, whether or not the view
    // clips.
    if (!inside) return nullptr;
    // Asked only of views under the point, and only while some animation blocks touches: the
    // layer is one more object to reach.
    if (CALayer::anyBlocksUserInteraction() && _layer->blocksUserInteraction()) return nullptr;
    // By index, re-checked each turn, rather than over a copy: a walk that touches a thousand
    // views must not copy and retain every list on its way. A hitTest:withEvent: override that
    // changes the tree under it only makes the walk skip or repeat a sibling.
    for (size_t i = _subviews.size(); i-- > 0;) {
        // An override may have shortened the list since the last turn. Counting down from the end
        // asks the front subview first.
        if (i >= _subviews.size()) continue;
        UIView* sub = _subviews[i].get();
        const CGPoint local = sub->fromSuperview(point);
        UIView* hit =
            ownImplementations(sub->objcClassOfInstance()).hitTest
                ? sub->hitTest_withEvent(local, event)
                : objc_msgSend<UIView*>(sub, SELECTOR("hitTest:withEvent:"), local, event);
        if (hit) return hit;
    }
    // No subview claimed the point, so it belongs to this view.
    return this;
}

bool UIView::pointInside_withEvent(CGPoint point, UIEvent*) {
    // The near edges are inside and the far edges outside: with a width of 100 starting at 0, x =
    // 0 hits and x = 100 misses, so two touching views do not both claim their shared edge.
    return CGRectContainsPoint(_bounds, point);
}

// The middle of the bounds lands on the centre, and the transform acts on the distance from it.
// With bounds of (0, 10, 100, 100) and a centre of (50, 50), the point (0, 10) is (-50, -50) from
// the middle and maps to (0, 0).
CGPoint UIView::toSuperview(CGPoint p) const {
    const CGPoint local{p.x - (_bounds.origin.x + _bounds.size.width / 2),
                        p.y - (_bounds.origin.y + _bounds.size.height / 2)};
    const CGPoint moved = CGPointApplyAffineTransform(local, _transform);
    return {_center.x + moved.x, _center.y + moved.y};
}

CGPoint UIView::fromSuperview(CGPoint p) const {
    // Most views are not transformed; hit-testing asks this of every view it passes. Each axis
    // on its own: packing the two into one vector stalls on the point just passed in registers.
    if (_transform == CGAffineTransformIdentity) {
        const CGFloat x = p.x - _center.x + _bounds.origin.x + _bounds.size.width / 2;
        const CGFloat y = p.y - _center.y + _bounds.origin.y + _bounds.size.height / 2;
        return {x, y};
    }
    // The steps of toSuperview in reverse: take off the centre, undo the transform, then add back
    // the middle of the bounds.
    const CGPoint offset{p.x - _center.x, p.y - _center.y};
    const CGPoint local = CGPointApplyAffineTransform(offset, CGAffineTransformInvert(_transform));
    return {local.x + _bounds.origin.x + _bounds.size.width / 2,
            local.y + _bounds.origin.y + _bounds.size.height / 2};
}

CGPoint UIView::convertPoint_toView(CGPoint point, const UIView* view) const {
    // Climbs from this view to the root, then descends to the target. The root's own mapping is
    // left out both ways, as it has no superview to convert to, so a null target simply ends in
    // root coordinates.
    CGPoint p = point;
    for (const UIView* v = this; v->superview(); v = v->superview())
        p = v->toSuperview(p);
    if (!view) return p;
    std::vector<const UIView*> chain;
    for (const UIView* v = view; v->superview(); v = v->superview())
        chain.push_back(v);
    // The chain was gathered from the target upwards, so it is walked backwards to go from the
    // root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->fromSuperview(p);
    return p;
}

CGPoint UIView::convertPoint_fromView(CGPoint point, const UIView* view) const {
    // Null stands for the root here too, so the point is then read in root coordinates.
    return (view ? view : root())->convertPoint_toView(point, this);
}

CGRect UIView::convertRect_toView(CGRect rect, const UIView* view) const {
    // Turns a negative width or height into a positive one first, so the corners below are the
    // real ones.
    const CGRect r = CGRectStandardize(rect);
    const CGPoint corners[4] = {
        convertPoint_toView(r.origin, view),
        convertPoint_toView({r.origin.x + r.size.width, r.origin.y}, view),
        convertPoint_toView({r.origin.x, r.origin.y + r.size.height}, view),
        convertPoint_toView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view),
    };
    // The smallest rectangle holding the four corners.
    CGRect box = CGRectMake(corners[0].x, corners[0].y, 0, 0);
    // Under a rotation the corners no longer form an upright rectangle, so the result can be
    // larger: a 10 by 10 square turned by 45 degrees gives a box about 14.14 on each side.
    for (const CGPoint& p : corners)
        box = CGRectUnion(box, CGRectMake(p.x, p.y, 0, 0));
    return box;
}

CGRect UIView::convertRect_fromView(CGRect rect, const UIView* view) const {
    return (view ? view : root())->convertRect_toView(rect, this);
}

UIResponder* UIView::nextResponder() const {
    // A controller's view hands events to its controller first and other views go straight to the
    // superview; a root without a controller ends the chain here with null.
    if (UIViewController* controller = _viewController.get()) return controller;
    return superview();
}

std::string UIView::description() const {
    const CGRect f = frame();
    char buf[160];
    // snprintf cuts the text to the buffer and still ends it with a zero, so a long class name
    // shortens the description without overrunning.
    std::snprintf(buf, sizeof buf, "<%s: %p; frame = (%g %g; %g %g)>", className(),
                  static_cast<const void*>(this), f.origin.x, f.origin.y, f.size.width,
                  f.size.height);
    return buf;
}
