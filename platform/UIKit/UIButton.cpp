/*
 * Keeps per-state titles, colours and images in maps and shows the current state's through one
 * label and one image view. Setters and the state and tint callbacks all end in restyle(), which
 * copies the resolved content into the subviews and asks for new layout. Sizing and
 * layoutSubviews() then read the subviews, not the maps, so a content change must go through
 * restyle() to show.
 */
#include <UIKit/UIButton.h>

#include <UIKit/UIFont.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(UIButton)

namespace {
constexpr CGFloat kMinimumHeight = 30;
constexpr CGFloat kHighlightedAlpha = 0.2;

// Matches the whole state value, not its separate bits: highlighted and selected together find
// only an entry stored for that combination, else the normal one. The pointer goes into the map
// and is good only until that entry is erased.
template <class Map>
auto lookup(const Map& map, UIControlState state) -> const typename Map::mapped_type* {
    auto it = map.find(state);
    if (it == map.end() && state != UIControlStateNormal) it = map.find(UIControlStateNormal);
    return it == map.end() ? nullptr : &it->second;
}
} // namespace

UIButton::UIButton() = default;
UIButton::~UIButton() = default;

Ref<UIButton> UIButton::buttonWithType(UIButtonType type) {
    Ref<UIButton> button = alloc();
    // Set before initWithFrame, whose restyle() already picks colours by type.
    button->_type = type;
    button->initWithFrame(CGRectZero);
    return button;
}

UIButton* UIButton::initWithFrame(CGRect frame) {
    if (!UIControl::initWithFrame(frame)) return nullptr;
    setOpaque(false);
    _imageView = UIImageView::alloc()->initWithFrame(CGRectZero);
    _titleLabel = UILabel::alloc()->initWithFrame(CGRectZero);
    _titleLabel->setFont(UIFont::systemFontOfSize(15));
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _imageView->setHidden(true);
    _titleLabel->setHidden(true);
    addSubview(_imageView);
    addSubview(_titleLabel);
    restyle();
    return this;
}

UIButton* UIButton::init() {
    return static_cast<UIButton*>(UIView::init());
}

void UIButton::setTitle_forState(std::optional<std::string> title, UIControlState state) {
    // An empty optional is stored, not erased, so it is found by lookup() and shows no title in
    // that state instead of falling back to the normal one. Colours and images differ: null erases
    // their entry and brings the fallback back.
    _titles[state] = std::move(title);
    restyle();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    const auto* title = lookup(_titles, state);
    return title ? *title : std::nullopt;
}

void UIButton::setTitleColor_forState(UIColor* color, UIControlState state) {
    if (color)
        _titleColors[state] = color;
    else
        _titleColors.erase(state);
    restyle();
}

UIColor* UIButton::titleColorForState(UIControlState state) const {
    if (const auto* c = lookup(_titleColors, state)) return c->get();
    // A custom button's default stays white even when disabled; the grey below is for the other
    // types.
    if (_type == UIButtonTypeCustom) return UIColor::whiteColor();
    if (state & UIControlStateDisabled) return UIColor::tertiaryLabelColor();
    return tintColor();
}

void UIButton::setImage_forState(UIImage* image, UIControlState state) {
    if (image)
        _images[state] = image;
    else
        _images.erase(state);
    restyle();
}

UIImage* UIButton::imageForState(UIControlState state) const {
    const auto* image = lookup(_images, state);
    return image ? image->get() : nullptr;
}

std::optional<std::string> UIButton::accessibilityLabel() const {
    if (std::optional<std::string> own = UIView::accessibilityLabel()) return own;
    const std::optional<std::string> title = currentTitle();
    // A visible title already speaks through its label, so answering here too would give the same
    // text twice.
    if (title && !title->empty()) return std::nullopt;
    UIImage* image = currentImage();
    return image ? image->accessibilityLabel() : std::nullopt;
}

void UIButton::restyle() {
    // Does nothing until the subviews exist. The label is made after the image view, so testing it
    // covers both.
    if (!_titleLabel) return;
    const UIControlState s = state();
    const std::optional<std::string> title = titleForState(s);
    _titleLabel->setText(title);
    _titleLabel->setTextColor(titleColorForState(s));
    _titleLabel->setHidden(!title || title->empty());
    UIImage* image = imageForState(s);
    _imageView->setImage(image);
    _imageView->setHidden(!image);
    // Null hands the tint back to the inherited one once the button is enabled again. A custom
    // button's image view tint is left as its owner set it.
    if (_type != UIButtonTypeCustom)
        _imageView->setTintColor((s & UIControlStateDisabled) ? UIColor::tertiaryLabelColor()
                                                              : nullptr);
    const CGFloat contentAlpha = (s & UIControlStateHighlighted) ? kHighlightedAlpha : 1;
    _titleLabel->setAlpha(contentAlpha);
    _imageView->setAlpha(contentAlpha);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

// A hidden subview counts as zero. A negative width, such as UIKit's -1 for no intrinsic size, is
// raised to 0 so it can't shrink the sum.
CGSize UIButton::contentSize() const {
    CGSize image{0, 0}, title{0, 0};
    if (!_imageView->isHidden()) image = _imageView->intrinsicContentSize();
    if (!_titleLabel->isHidden()) title = _titleLabel->intrinsicContentSize();
    return {std::max(0.0, image.width) + std::max(0.0, title.width),
            std::max(image.height, title.height)};
}

CGSize UIButton::intrinsicContentSize() {
    const CGSize c = contentSize();
    return {c.width, std::max(c.height, kMinimumHeight)};
}

CGSize UIButton::sizeThatFits(CGSize) {
    return intrinsicContentSize();
}

void UIButton::layoutSubviews() {
    const CGSize c = contentSize();
    const CGRect b = bounds();
    // Centres image and title as one group. In bounds 200 wide at origin 0, a 20-point image and a
    // 60-point title start at (200 - 80) / 2 = 60, so the image sits at 60 and the title at 80.
    CGFloat x = b.origin.x + (b.size.width - c.width) / 2;
    if (!_imageView->isHidden()) {
        const CGSize s = _imageView->intrinsicContentSize();
        _imageView->setFrame({{x, b.origin.y + (b.size.height - s.height) / 2}, s});
        x += s.width;
    }
    if (!_titleLabel->isHidden()) {
        const CGSize s = _titleLabel->intrinsicContentSize();
        _titleLabel->setFrame({{x, b.origin.y + (b.size.height - s.height) / 2}, s});
    }
}

void UIButton::tintColorDidChange() {
    // The default title colour is a copy of tintColor() taken in restyle(), so it has to be
    // fetched again.
    restyle();
}

void UIButton::stateDidChange() {
    restyle();
}
