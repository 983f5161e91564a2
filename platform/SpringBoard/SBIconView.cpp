/*
 * Builds one home screen icon, a rounded square with a face and a name below, and handles its
 * touches and its editing jiggle. initWithBundleIdentifier() goes through initWithFrame() for the
 * common parts, then adds the face that the catalogue entry asks for; layoutSubviews() places
 * whichever parts exist. Face measurements are given for a square of kIconSize and scaled by
 * faceScale() to the screen's icon. A tap is sent as an action, while editing mode suppresses both
 * taps and highlighting.
 */
#include <SpringBoard/SBIconView.h>

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSLog.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBIconGridLayout.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>

#include <limits>
#include <objc/message.h>

OBJC_IMPLEMENT(SBIconView)

CGFloat SBIconView::iconSize() {
    return SBIconGridLayout::mainScreenIconSize();
}

namespace {
// The screen's square over the catalogue's.
CGFloat faceScale() {
    return SBIconView::iconSize() / SBIconView::kIconSize;
}
} // namespace

SBIconView* SBIconView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _square = UIView::alloc()->initWithFrame(CGRectMake(0, 0, iconSize(), iconSize()));
    _square->layer()->setCornerRadius(kCornerRadius * faceScale());
    _square->layer()->setCornerCurve(kCACornerCurveContinuous);
    _square->setClipsToBounds(true);
    addSubview(_square);

    // Created before any face so that faces can be inserted beneath it. As a child of the clipped
    // square it takes on the rounded corners.
    _highlight = UIView::alloc()->initWithFrame(_square->bounds());
    _highlight->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.35));
    _highlight->setHidden(true);
    _square->addSubview(_highlight);
    // Touches land on the icon view itself, which has the handlers.
    _square->setUserInteractionEnabled(false);

    _label = UILabel::alloc()->initWithFrame(CGRectZero);
    _label->setFont(UIFont::systemFontOfSize(12));
    _label->setTextColor(UIColor::whiteColor());
    _label->setTextAlignment(NSTextAlignmentCenter);
    _label->setUserInteractionEnabled(false);
    addSubview(_label);
    return this;
}

SBIconView* SBIconView::initWithBundleIdentifier(const std::string& bundleIdentifier) {
    const CGSize size = iconViewSize();
    if (!initWithFrame(CGRectMake(0, 0, size.width, size.height))) return nullptr;
    _bundleIdentifier = bundleIdentifier;
    const SBApplicationCatalog::Entry entry = SBApplicationCatalog::entryFor(bundleIdentifier);
    _square->setBackgroundColor(UIColor::colorWithCGColor(entry.color));
    _label->setText(entry.displayName);
    // The face goes under the highlight.
    auto addFace = [this](UIView* view) { _square->insertSubview_belowSubview(view, _highlight); };
    switch (entry.face) {
    case SBApplicationCatalog::Face::Letter:
        _letter = makeLabel(UIFont::systemFontOfSize_weight(28 * faceScale(), UIFontWeightSemibold),
                            UIColor::whiteColor());
        _letter->setText(entry.letter);
        addFace(_letter);
        break;
    case SBApplicationCatalog::Face::Glyphs:
        for (const SBApplicationCatalog::Glyph& glyph : entry.glyphs) {
            Ref<UIImage> symbol = UIImage::systemImageNamed(std::string(glyph.symbol));
            if (!symbol) {
                // A catalogue naming a symbol the library lacks shows that icon bare.
                NSLog("SpringBoard: no symbol \"%@\" for %@", glyph.symbol, bundleIdentifier);
                // Skips both push_backs below, which keeps _glyphFrames and _glyphViews matched
                // index by index.
                continue;
            }
            Ref<UIImageView> view = UIImageView::alloc()->initWithImage(symbol);
            view->setContentMode(UIViewContentModeScaleAspectFit);
            view->setTintColor(UIColor::colorWithCGColor(glyph.color));
            const CGSize canvas = symbol->size();
            const double k = faceScale();
            // Fits the canvas's longer side to the glyph's size. With a 60 point icon and a face
            // scale of 1, a 20 x 10 canvas at size 36 is scaled by 1.8 to 36 x 18 and placed at
            // (12, 21) before dx and dy.
            const double scale = k * glyph.size / std::max(canvas.width, canvas.height);
            const CGSize size{canvas.width * scale, canvas.height * scale};
            _glyphFrames.push_back(CGRectMake((iconSize() - size.width) / 2 + k * glyph.dx,
                                              (iconSize() - size.height) / 2 + k * glyph.dy,
                                              size.width, size.height));
            _glyphViews.push_back(view);
            // Each view goes directly below the highlight, so it covers those added earlier and
            // the entry's order becomes the stacking order.
            addFace(view);
        }
        break;
    case SBApplicationCatalog::Face::Date:
        _weekday = makeLabel(
            UIFont::systemFontOfSize_weight(kWeekdayFontSize * faceScale(), UIFontWeightSemibold),
            UIColor::colorWithCGColor({1, 59 / 255.0, 48 / 255.0, 1}));
        _day = makeLabel(
            UIFont::systemFontOfSize_weight(kDayFontSize * faceScale(), UIFontWeightLight),
            UIColor::colorWithCGColor({0, 0, 0, 1}));
        addFace(_weekday);
        addFace(_day);
        updateDate();
        break;
    }
    setNeedsLayout();
    return this;
}

Ref<UILabel> SBIconView::makeLabel(UIFont* font, UIColor* color) {
    Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectZero);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(NSTextAlignmentCenter);
    return label;
}

// Reads the clock once per call; the text then stays until the next call. Icons with another face
// have no _day and return at once. _weekday needs no check of its own because the two labels are
// created together.
void SBIconView::updateDate() {
    if (!_day) return;
    Ref<NSDate> now = NSDate::date();
    Ref<NSCalendar> calendar = NSCalendar::currentCalendar();
    const int64_t weekday = calendar->component_fromDate(NSCalendarUnitWeekday, now.get());
    const std::vector<std::string> names = calendar->weekdaySymbols();
    // Weekdays count from 1 and the names from 0, so weekday 2 takes names[1]. A value outside 1
    // to 7 blanks the label instead of indexing past the names.
    _weekday->setText(weekday >= 1 && weekday <= 7 ? names[size_t(weekday - 1)] : std::string());
    _day->setText(std::to_string(calendar->component_fromDate(NSCalendarUnitDay, now.get())));
}

void SBIconView::setLabelHidden(bool hidden) {
    _label->setHidden(hidden);
}

void SBIconView::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    _highlight->setHidden(!highlighted);
}

// `phase` is how many seconds into the jiggle the icon starts, so icons given different phases
// move out of step.
void SBIconView::setEditing(bool editing, double phase) {
    // A repeated call neither restarts the animation nor applies a new phase.
    if (editing == _editing) return;
    _editing = editing;
    if (!editing) {
        // The animation never changes the layer's own transform, so removing it puts the icon
        // straight again, and frames can be set while it jiggles. The key must match the one used
        // when adding it.
        layer()->removeAnimationForKey("transform");
        if (_deleteBadge) _deleteBadge->setHidden(true);
        return;
    }
    if (!_deleteBadge) {
        // Made on first use and afterwards only hidden and shown. It sticks out of the top left
        // corner by a third of its size: a badge of 24 would span -8 to 16. It is therefore added
        // to the icon view, since the square would clip it.
        _deleteBadge = UIView::alloc()->initWithFrame(
            CGRectMake(-kBadgeSize / 3, -kBadgeSize / 3, kBadgeSize, kBadgeSize));
        _deleteBadge->setBackgroundColor(UIColor::colorWithWhite_alpha(0.55, 0.95));
        _deleteBadge->layer()->setCornerRadius(kBadgeSize / 2);
        _deleteBadge->setUserInteractionEnabled(false);
        _deleteBadge->setAccessibilityLabel(std::string("Remove"));
        Ref<UIView> minus = UIView::alloc()->initWithFrame(
            CGRectMake(kBadgeSize / 4, kBadgeSize / 2 - 1, kBadgeSize / 2, 2));
        minus->setBackgroundColor(UIColor::blackColor());
        minus->setUserInteractionEnabled(false);
        _deleteBadge->addSubview(minus);
        addSubview(_deleteBadge);
    }
    _deleteBadge->setHidden(false);
    // Clears the darkening left by a touch that began before editing did.
    setHighlighted(false);
    Ref<CABasicAnimation> jiggle = CABasicAnimation::animationWithKeyPath("transform");
    jiggle->setFromValue(CGAffineTransformMakeRotation(-kJiggleAngle));
    jiggle->setToValue(CGAffineTransformMakeRotation(kJiggleAngle));
    jiggle->setDuration(kJiggleSeconds);
    jiggle->setAutoreverses(true);
    jiggle->setRepeatCount(std::numeric_limits<double>::infinity());
    // A begin time in the past makes the animation join already `phase` seconds in. With
    // autoreverse, a full swing there and back takes 2 * kJiggleSeconds.
    jiggle->setBeginTime(CACurrentMediaTime() - phase);
    // An icon being edited still takes touches: it can be dragged.
    jiggle->setAllowsUserInteraction(true);
    layer()->addAnimation_forKey(jiggle, "transform");
}

void SBIconView::didMoveToWindow() {
    // Resets the flag along with the animation; otherwise a later setEditing(true) would return
    // early and the icon would stay still. An icon put back in a window has to be told again that
    // it is being edited.
    if (!window()) setEditing(false);
}

void SBIconView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (_editing) return;
    setHighlighted(true);
}

void SBIconView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // Done before the early returns, so the icon does not stay dark however the touch ends.
    setHighlighted(false);
    // Editing may have begun during this very touch, and lifting the finger is then not a tap. The
    // check below likewise drops a touch that slid off the icon.
    if (touches.empty() || _editing) return;
    if (!pointInside_withEvent(touches.front()->locationInView(this), event)) return;
    // Up the responder chain: whoever shows the icon decides what a tap does (the root folder
    // controller launches it). Held for the call: launching may take the icon off the screen.
    Ref<SBIconView> protector(this);
    UIApplication::sharedApplication()->sendAction_to_from_forEvent(SELECTOR("iconTapped:"),
                                                                    nullptr, this, event);
}

void SBIconView::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    // No action is sent: the touch was taken away, for instance by a scroll view that began to
    // drag.
    setHighlighted(false);
}

void SBIconView::layoutSubviews() {
    const CGFloat side = iconSize();
    const CGFloat k = faceScale();
    _square->setFrame(CGRectMake(0, 0, side, side));
    if (_letter) _letter->setFrame(_square->bounds());
    // These frames were worked out once, when the glyphs were made, and already include the face
    // scale.
    for (size_t i = 0; i < _glyphViews.size(); ++i)
        _glyphViews[i]->setFrame(_glyphFrames[i]);
    if (_day) {
        _weekday->setFrame(CGRectMake(0, kWeekdayTop * k, side, kWeekdayHeight * k));
        // The day's label takes all the height left below its top, down to the square's lower
        // edge.
        _day->setFrame(CGRectMake(0, kDayTop * k, side, side - kDayTop * k));
    }
    _highlight->setFrame(_square->bounds());
    // Wider than the square by the overhang on both sides, so a longer name has room and stays
    // centred under the icon.
    _label->setFrame(
        CGRectMake(-kLabelOverhang, side + kLabelGap, side + 2 * kLabelOverhang, kLabelHeight));
}
