/*
 * Draws a navigation bar from a title label, a back button, a hairline and an optional blur view,
 * placed by layoutSubviews from the current bounds and text. A title change either swaps the text
 * at once or runs as a cross-fade: beginTitleTransition copies the old title into a second label,
 * setTitleTransitionProgress moves the two alphas and endTitleTransition drops the copy. A
 * non-null _outgoingTitle is what marks a cross-fade as under way, and _titleHidden keeps the
 * title label clear during and after it. A tap on the back button only sends a message to the
 * navigation controller, which sets the new titles itself.
 */
#include <UIKit/UINavigationBar.h>

#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIVisualEffectView.h>
#include <objc/message.h>

#include <algorithm>

OBJC_IMPLEMENT_WITH_METHODS(UINavigationBar)

void UINavigationBar::objcMethods(Class cls) {
    objc::addMethod<&UINavigationBar::backButtonTapped>(cls, "backButtonTapped:");
}

namespace {
constexpr CGFloat kBackInset = 8;
} // namespace

UINavigationBar::UINavigationBar() = default;
UINavigationBar::~UINavigationBar() = default;

UINavigationBar* UINavigationBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setBackgroundColor(UIColor::systemBackgroundColor());
    _hairline = UIView::alloc()->initWithFrame(CGRectZero);
    _hairline->setBackgroundColor(UIColor::separatorColor());
    _hairline->setUserInteractionEnabled(false);
    addSubview(_hairline);
    _titleLabel = UILabel::alloc()->initWithFrame(CGRectZero);
    _titleLabel->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold));
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    addSubview(_titleLabel);
    _backButton = UIButton::buttonWithType(UIButtonTypeSystem);
    _backButton->setImage_forState(UIImage::systemImageNamed("chevron.left"), UIControlStateNormal);
    _backButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    _backButton->addTarget_action_forControlEvents(this, SELECTOR("backButtonTapped:"),
                                                   UIControlEventTouchUpInside);
    // The hidden flag is the bar's record that there is nothing to go back to: backTitle and
    // layoutSubviews both read it.
    _backButton->setHidden(true);
    addSubview(_backButton);
    return this;
}

void UINavigationBar::setTitle_backTitle(std::optional<std::string> title,
                                         std::optional<std::string> backTitle) {
    _titleLabel->setText(std::move(title));
    _backButton->setHidden(!backTitle);
    // A space between the chevron and the words, as the device leaves.
    _backButton->setTitle_forState(backTitle ? std::optional<std::string>(" " + *backTitle)
                                             : std::nullopt,
                                   UIControlStateNormal);
    // The title and the button are sized from their text, so new words need new frames.
    setNeedsLayout();
}

void UINavigationBar::beginTitleTransition(std::optional<std::string> title,
                                           std::optional<std::string> backTitle) {
    if (_outgoingTitle) endTitleTransition(true);
    UIView::performWithoutAnimation([&] {
        // Pending layout is settled first, or the copy would take a stale frame. layoutSubviews
        // never moves the copy, so the old title fades where it stood while the new one is centred
        // for its own width.
        layoutIfNeeded();
        _outgoingTitle = UILabel::alloc()->initWithFrame(_titleLabel->frame());
        _outgoingTitle->setFont(_titleLabel->font());
        _outgoingTitle->setTextAlignment(NSTextAlignmentCenter);
        _outgoingTitle->setText(_titleLabel->text());
        _outgoingTitle->setUserInteractionEnabled(false);
        // It fades from what was seen of it.
        _outgoingStartAlpha = _titleLabel->alpha();
        _outgoingTitle->setAlpha(_outgoingStartAlpha);
        insertSubview_aboveSubview(_outgoingTitle, _titleLabel);
        // Read before setTitle_backTitle replaces it; endTitleTransition(false) puts it back.
        _outgoingBackTitle = this->backTitle();
        setTitle_backTitle(std::move(title), std::move(backTitle));
        _titleLabel->setAlpha(0);
        layoutIfNeeded();
    });
}

void UINavigationBar::setTitleTransitionProgress(CGFloat progress) {
    if (!_outgoingTitle) return;
    progress = std::clamp<CGFloat>(progress, 0, 1);
    _titleLabel->setAlpha(_titleHidden ? 0 : progress);
    // Scaled by the alpha the old title started with: from 0.5, a progress of 0.25 gives 0.375
    // here and 0.25 for the new title.
    _outgoingTitle->setAlpha(_outgoingStartAlpha * (1 - progress));
}

void UINavigationBar::endTitleTransition(bool finished) {
    if (!_outgoingTitle) return;
    // Emptying the member ends the cross-fade for the rest of the bar, while the local reference
    // keeps the label alive for its text and its removal.
    Ref<UILabel> outgoing = std::move(_outgoingTitle);
    UIView::performWithoutAnimation([&] {
        if (!finished) setTitle_backTitle(outgoing->text(), _outgoingBackTitle);
        outgoing->removeFromSuperview();
        // Whichever title is kept is now in _titleLabel, whose alpha may have stopped part of the
        // way.
        _titleLabel->setAlpha(_titleHidden ? 0 : 1);
    });
    _outgoingBackTitle.reset();
}

void UINavigationBar::setTitleHidden(bool hidden) {
    // setTitleTransitionProgress and endTitleTransition read this, so a change made during a
    // cross-fade shows at the next of those calls.
    _titleHidden = hidden;
    // A cross-fade under way ends at it.
    if (!_outgoingTitle)
        UIView::performWithoutAnimation([&] { _titleLabel->setAlpha(hidden ? 0 : 1); });
}

std::optional<std::string> UINavigationBar::title() const {
    return _titleLabel->text();
}

std::optional<std::string> UINavigationBar::backTitle() const {
    if (_backButton->isHidden()) return std::nullopt;
    std::optional<std::string> t = _backButton->titleForState(UIControlStateNormal);
    // Takes off the one space that setTitle_backTitle put in front: " Back" comes out as "Back",
    // and a space that belongs to the title itself stays.
    if (t && !t->empty() && t->front() == ' ') t->erase(0, 1);
    return t;
}

void UINavigationBar::setScrollEdgeColor(UIColor* color) {
    if (color == _scrollEdgeColor.get()) return;
    _scrollEdgeColor = color;
    _hairline->setHidden(color != nullptr);
    if (color)
        setBackgroundColor(color);
    else
        setBackgroundColor(_material ? UIColor::clearColor() : UIColor::systemBackgroundColor());
}

void UINavigationBar::setTranslucent(bool translucent) {
    if (translucent == isTranslucent()) return;
    if (translucent) {
        _material = UIVisualEffectView::alloc()->initWithEffect(
            UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemChromeMaterial));
        _material->setFrame(bounds());
        _material->setUserInteractionEnabled(false);
        // At index 0 the material lies behind the title, the button and the hairline. The bar's
        // own background is cleared so that it does not cover what the blur should show.
        insertSubview_atIndex(_material, 0);
        setBackgroundColor(UIColor::clearColor());
    } else {
        _material->removeFromSuperview();
        _material = nullptr;
        setBackgroundColor(UIColor::systemBackgroundColor());
    }
    setNeedsLayout();
}

UINavigationController* UINavigationBar::navigationController() const {
    return _navigationController.get();
}

void UINavigationBar::setNavigationController(UINavigationController* controller) {
    _navigationController = controller;
}

void UINavigationBar::backButtonTapped(id) {
    // The controller is held weakly and may be gone; the locked reference keeps it alive until the
    // pop returns.
    Ref<UINavigationController> nav = _navigationController.lock();
    if (nav)
        objc_msgSend<UIViewController*>(nav.get(), SELECTOR("popViewControllerAnimated:"), true);
}

void UINavigationBar::layoutSubviews() {
    const CGRect b = bounds();
    // The content sits in the lowest kBarHeight points: in a bar 91 high it starts at 47, and in
    // one shorter than kBarHeight at 0.
    const CGFloat top = std::max(0.0, b.size.height - kBarHeight);
    // One device pixel: a third of a point at a scale of 3.
    const CGFloat hairline = 1 / UIScreen::mainScreen()->scale();
    _hairline->setFrame({{0, b.size.height - hairline}, {b.size.width, hairline}});
    if (_material) _material->setFrame(b);
    CGFloat backRight = 0;
    if (!_backButton->isHidden()) {
        const CGSize s = _backButton->intrinsicContentSize();
        _backButton->setFrame({{kBackInset, top + (kBarHeight - s.height) / 2}, s});
        backRight = kBackInset + s.width;
    }
    const CGSize t = _titleLabel->intrinsicContentSize();
    // Centred on the bar, narrowed so that it never runs under the back button.
    const CGFloat room = std::max(0.0, b.size.width - 2 * (backRight + kBackInset));
    // In a bar 390 wide with a back button of 80, backRight is 88 and room is 390 - 2 * 96 = 198,
    // so a title of 250 gets 198 and runs from 96 to 294. Taking the button's space from both
    // sides is what keeps it centred.
    const CGFloat w = std::min(t.width, room);
    _titleLabel->setFrame(
        {{(b.size.width - w) / 2, top + (kBarHeight - t.height) / 2}, {w, t.height}});
}
