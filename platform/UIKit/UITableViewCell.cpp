/*
 * Builds a table row from optional pieces and places them by hand in layoutSubviews. Labels,
 * image, separator and grey selection view are made when first needed. Highlight and selection
 * share one background view: both setters store a flag, then updateSelectedBackground adds or
 * removes the view. The appearance-aware setters first offer their value to UIAppearance::record
 * and stop if it returns true; otherwise they change the cell itself. The initialiser must run
 * before the label and image getters, which add to the content view it creates.
 */
#include <UIKit/UITableViewCell.h>

#include <UIKit/UIAppearance.h>
#include <UIKit/UIScreen.h>
#include <objc/message.h>

#include <algorithm>
#include <utility>

void UITableViewCell::objcMethods(Class cls) {
    // init() sends this selector by message, so it depends on this registration.
    objc::addMethod<&UITableViewCell::initWithStyle_reuseIdentifier>(
        cls, "initWithStyle:reuseIdentifier:");
    objc::addMethod<&UITableViewCell::prepareForReuse>(cls, "prepareForReuse");
}

OBJC_IMPLEMENT_CLASS_(UITableViewCell)

namespace {

constexpr CGFloat kMargin = 16;
constexpr CGFloat kImageToText = 16;
// The chevron's and checkmark's box, and the gap between the accessory and the content.
constexpr CGFloat kAccessoryGap = 8;

// systemGray4, the grey of a highlighted row.
UIColor* highlightColor() {
    // Built once and shared by the cells. detach() gives the reference to the static raw pointer,
    // which would otherwise dangle once the local Ref went away.
    static UIColor* const colour = [] {
        Ref<UIColor> light =
            UIColor::colorWithRed_green_blue_alpha(209 / 255.0, 209 / 255.0, 214 / 255.0, 1);
        Ref<UIColor> dark =
            UIColor::colorWithRed_green_blue_alpha(58 / 255.0, 58 / 255.0, 60 / 255.0, 1);
        Ref<UIColor> dynamic =
            UIColor::colorWithDynamicProvider([light, dark](UITraitCollection* traits) {
                // Null traits fall back to the light grey. The lambda holds its own references to
                // both colours, so they live as long as the dynamic colour does.
                return traits && traits->userInterfaceStyle() == UIUserInterfaceStyleDark ? dark
                                                                                          : light;
            });
        return dynamic.detach();
    }();
    return colour;
}

Ref<UILabel> makeLabel(double size, UIColor* colour) {
    Ref<UILabel> label = UILabel::alloc()->init();
    label->setFont(UIFont::systemFontOfSize(size).get());
    label->setTextColor(colour);
    return label;
}

// A label's measured size, kept within `maxWidth`.
CGSize fitted(UILabel* label, CGFloat maxWidth) {
    CGSize size = label->intrinsicContentSize();
    // The inner max matters when the space has run out: a maxWidth of -10 gives width 0, not a
    // negative one. The height is left as measured.
    size.width = std::min(size.width, std::max<CGFloat>(0, maxWidth));
    return size;
}

// False for a missing label, a label without text and an empty string, so layout treats all three
// alike.
bool hasText(UILabel* label) {
    return label && label->text() && !label->text()->empty();
}

} // namespace

UITableViewCell*
UITableViewCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                               std::optional<std::string> identifier) {
    // The qualified call is needed: this class's initWithFrame calls back into this method, so a
    // virtual call would recurse without end.
    if (!UIView::initWithFrame({{0, 0}, {320, 44}})) return nullptr;
    _style = style;
    _reuseIdentifier = std::move(identifier);
    _contentView = UIView::alloc()->initWithFrame(bounds());
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
    addSubview(_contentView.get());
    // Goes past the cell's own setter so that _backgroundColorIsDefault stays true and the table
    // can still supply its style's colour.
    UIView::setBackgroundColor(UIColor::systemBackgroundColor());
    return this;
}

UITableViewCell* UITableViewCell::initWithFrame(CGRect frame) {
    // A virtual call, so a subclass that overrides the designated initialiser is set up properly
    // from here too. The frame is applied afterwards because that initialiser starts from a fixed
    // size.
    UITableViewCell* cell = initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, {});
    if (cell) cell->setFrame(frame);
    return cell;
}

UITableViewCell* UITableViewCell::init() {
    return static_cast<UITableViewCell*>(
        objc_msgSend<UITableViewCell*>(this, SELECTOR("initWithStyle:reuseIdentifier:"),
                                       UITableViewCellStyleDefault, std::optional<std::string>()));
}

UITableViewCell* UITableViewCell::appearance() {
    return UIAppearance::proxy<UITableViewCell>();
}

UILabel* UITableViewCell::textLabel() {
    if (!_textLabel) {
        _textLabel =
            makeLabel(_style == UITableViewCellStyleValue2 ? 12 : 17, UIColor::labelColor());
        if (_style == UITableViewCellStyleValue2)
            _textLabel->setTextAlignment(NSTextAlignmentRight);
        // Goes into the content view, not the cell, because layoutSubviews computes label frames
        // in the content view's coordinates.
        _contentView->addSubview(_textLabel.get());
        setNeedsLayout();
    }
    return _textLabel.get();
}

UILabel* UITableViewCell::detailTextLabel() {
    // Callers must check for null here; textLabel() and imageView() have no such case.
    if (_style == UITableViewCellStyleDefault) return nullptr;
    if (!_detailTextLabel) {
        switch (_style) {
        case UITableViewCellStyleValue1:
            _detailTextLabel = makeLabel(17, UIColor::secondaryLabelColor());
            _detailTextLabel->setTextAlignment(NSTextAlignmentRight);
            break;
        case UITableViewCellStyleValue2:
            _detailTextLabel = makeLabel(15, UIColor::labelColor());
            break;
        default:
            _detailTextLabel = makeLabel(12, UIColor::secondaryLabelColor());
            break;
        }
        _contentView->addSubview(_detailTextLabel.get());
        setNeedsLayout();
    }
    return _detailTextLabel.get();
}

UIImageView* UITableViewCell::imageView() {
    if (!_imageView) {
        _imageView = UIImageView::alloc()->init();
        _contentView->addSubview(_imageView.get());
        setNeedsLayout();
    }
    return _imageView.get();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    if (type == _accessoryType) return;
    _accessoryType = type;
    // The old view is dropped before the new type is examined, so a change to a type without a
    // symbol leaves _accessory null and layout gives the content the full width.
    if (_accessory) {
        _accessory->removeFromSuperview();
        _accessory = nullptr;
    }
    const char* symbol = nullptr;
    UIColor* colour = nullptr;
    if (type == UITableViewCellAccessoryDisclosureIndicator) {
        symbol = "chevron.right";
        colour = UIColor::tertiaryLabelColor();
    } else if (type == UITableViewCellAccessoryCheckmark) {
        symbol = "checkmark";
    }
    if (symbol) {
        _accessory = UIImageView::alloc()->initWithImage(UIImage::systemImageNamed(symbol).get());
        // The checkmark takes the cell's tint; the chevron is always grey.
        if (colour) _accessory->setTintColor(colour);
        addSubview(_accessory.get());
    }
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(UIView* view) {
    Ref<UIView> kept = view;
    // The closure keeps a reference to the view, so a recorded value stays alive until it is
    // replayed on a cell through this same setter.
    if (UIAppearance::record(this, "selectedBackgroundView", [kept](UIView* target) {
            static_cast<UITableViewCell*>(target)->setSelectedBackgroundView(kept.get());
        })) {
        return;
    }
    if (view == _selectedBackgroundView.get()) return;
    // Must be read before the field changes: showsSelectedBackground() looks at the current field,
    // and the outgoing view can only be found and removed while it is still the effective one.
    const bool shown = showsSelectedBackground();
    if (shown) effectiveSelectedBackgroundView()->removeFromSuperview();
    _selectedBackgroundView = view;
    if (shown) updateSelectedBackground();
}

void UITableViewCell::setBackgroundView(UIView* view) {
    if (view == _backgroundView.get()) return;
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView = view;
    if (view) {
        view->setFrame(bounds());
        // Index 0 puts it behind the cell's other subviews, including a selection view already
        // showing. Passing null just removes the old view.
        insertSubview_atIndex(view, 0);
    }
}

void UITableViewCell::setBackgroundColor(UIColor* color) {
    Ref<UIColor> kept = color;
    if (UIAppearance::record(this, "backgroundColor", [kept](UIView* target) {
            static_cast<UITableViewCell*>(target)->setBackgroundColor(kept.get());
        })) {
        return;
    }
    // From here on setDefaultBackgroundColor() does nothing, so a later pass by the table cannot
    // overwrite this colour.
    _backgroundColorIsDefault = false;
    UIView::setBackgroundColor(color);
}

void UITableViewCell::setDefaultBackgroundColor(UIColor* color) {
    if (_backgroundColorIsDefault) UIView::setBackgroundColor(color);
}

void UITableViewCell::setTintColor(UIColor* color) {
    Ref<UIColor> kept = color;
    if (UIAppearance::record(this, "tintColor", [kept](UIView* target) {
            static_cast<UITableViewCell*>(target)->setTintColor(kept.get());
        })) {
        return;
    }
    UIView::setTintColor(color);
}

void UITableViewCell::setSelected_animated(bool selected, bool) {
    _selected = selected;
    updateSelectedBackground();
}

void UITableViewCell::setHighlighted_animated(bool highlighted, bool) {
    _highlighted = highlighted;
    updateSelectedBackground();
}

UIView* UITableViewCell::effectiveSelectedBackgroundView() {
    // A custom view wins even when the selection style is None; that style only suppresses the
    // grey default.
    if (_selectedBackgroundView) return _selectedBackgroundView.get();
    if (_selectionStyle == UITableViewCellSelectionStyleNone) return nullptr;
    if (!_defaultSelectedBackground) {
        _defaultSelectedBackground = UIView::alloc()->initWithFrame(bounds());
        _defaultSelectedBackground->setBackgroundColor(highlightColor());
    }
    return _defaultSelectedBackground.get();
}

bool UITableViewCell::showsSelectedBackground() const {
    // Reads the fields directly instead of calling effectiveSelectedBackgroundView(), which could
    // create the grey view merely to answer a question.
    UIView* shown =
        _selectedBackgroundView ? _selectedBackgroundView.get() : _defaultSelectedBackground.get();
    return shown && shown->superview() == this;
}

void UITableViewCell::updateSelectedBackground() {
    UIView* view = effectiveSelectedBackgroundView();
    if (!view) return;
    // Either flag is enough: ending a highlight on a selected row leaves the background in place.
    const bool show = _selected || _highlighted;
    if (!show) {
        if (view->superview() == this) view->removeFromSuperview();
        return;
    }
    // The frame is set on each showing because layoutSubviews skips backgrounds that are not in
    // the cell, so the bounds may have changed since the last time.
    view->setFrame(bounds());
    // Just above the background view, below the content.
    insertSubview_belowSubview(view, _contentView.get());
}

void UITableViewCell::prepareForReuse() {
    // Both flags are cleared directly before a single update, so subclass overrides of the
    // animated setters are not called on reuse.
    _highlighted = false;
    _selected = false;
    updateSelectedBackground();
}

void UITableViewCell::setSeparator(CGFloat leadingInset, UIColor* color) {
    // The line is hidden rather than removed, so a reused cell can show it again without making a
    // new view.
    if (!color) {
        if (_separator) _separator->setHidden(true);
        return;
    }
    // The table sets this on every layout: only a change may cost the cell a layout.
    if (_separator && !_separator->isHidden() && _separator->backgroundColor() == color &&
        _separatorInset == leadingInset) {
        return;
    }
    if (!_separator) {
        _separator = UIView::alloc()->init();
        addSubview(_separator.get());
    }
    _separator->setHidden(false);
    _separator->setBackgroundColor(color);
    _separatorInset = leadingInset;
    setNeedsLayout();
}

void UITableViewCell::didMoveToWindow() {
    // Also called when the cell leaves its window, where window() is null and there is nothing to
    // apply.
    if (window()) UIAppearance::applyTo(this);
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    CGFloat contentWidth = b.size.width;
    if (_accessory) {
        const CGSize size = _accessory->image() ? _accessory->image()->size() : CGSize{};
        // In a cell 320 wide, a 12-point chevron starts at 320 - 16 - 12 = 292, and the content
        // ends 8 points before it, at 284.
        const CGFloat x = b.size.width - kMargin - size.width;
        _accessory->setFrame({{x, (b.size.height - size.height) / 2}, size});
        contentWidth = std::max<CGFloat>(0, x - kAccessoryGap);
    }
    _contentView->setFrame({{0, 0}, {contentWidth, b.size.height}});
    for (UIView* background :
         {_backgroundView.get(), _selectedBackgroundView.get(), _defaultSelectedBackground.get()}) {
        if (background && background->superview() == this) background->setFrame(b);
    }
    if (_separator) {
        // One device pixel: a third of a point at scale 3, so in a cell 44 high the line starts at
        // 43.67.
        const CGFloat line = 1.0 / UIScreen::mainScreen()->scale();
        _separator->setFrame({{_separatorInset, b.size.height - line},
                              {std::max<CGFloat>(0, b.size.width - _separatorInset), line}});
        // Reordering asks for layout again: only when something was added above it.
        if (subviews().back().get() != _separator.get()) bringSubviewToFront(_separator.get());
    }

    const CGFloat height = b.size.height;
    CGFloat x = kMargin;
    // An image view without an image takes no space. With a 24-point image, x moves from 16 to 16
    // + 24 + 16 = 56.
    if (_imageView && _imageView->image()) {
        const CGSize size = _imageView->image()->size();
        _imageView->setFrame({{x, (height - size.height) / 2}, size});
        x += size.width + kImageToText;
    }
    // With an accessory the content view already stops short of it, so no further margin is taken.
    // Without one, a width of 320 gives a right edge of 304.
    const CGFloat right = contentWidth - (_accessory ? 0 : kMargin);
    UILabel* detail = hasText(_detailTextLabel.get()) ? _detailTextLabel.get() : nullptr;
    if (_textLabel) {
        const CGSize text = fitted(_textLabel.get(), right - x);
        switch (_style) {
        case UITableViewCellStyleSubtitle: {
            const CGSize sub = detail ? fitted(detail, right - x) : CGSize{};
            // Centres the two lines as one block: heights 20 and 14 in a row of 44 give top 5,
            // with the detail at 25. Without detail the text alone is centred, at 12.
            const CGFloat top = (height - text.height - sub.height) / 2;
            _textLabel->setFrame({{x, top}, {right - x, text.height}});
            if (detail) detail->setFrame({{x, top + text.height}, {right - x, sub.height}});
            break;
        }
        case UITableViewCellStyleValue1: {
            // The text gets its width first and the detail takes what is left after an 8-point
            // gap. With x 16, right 304 and text 100 wide, the detail may use 180.
            const CGSize value = detail ? fitted(detail, right - x - text.width - 8) : CGSize{};
            _textLabel->setFrame({{x, (height - text.height) / 2}, text});
            if (detail) {
                detail->setFrame({{right - value.width, (height - value.height) / 2}, value});
            }
            break;
        }
        case UITableViewCellStyleValue2: {
            const CGFloat labelWidth = std::min<CGFloat>(91, right - x);
            // The tint is read again at each layout and replaces the colour the label was created
            // with.
            _textLabel->setTextColor(tintColor());
            const CGSize small = fitted(_textLabel.get(), labelWidth);
            _textLabel->setFrame({{x, (height - small.height) / 2}, {labelWidth, small.height}});
            if (detail) {
                // The label column has a fixed width so details line up between rows: with x 16,
                // the detail starts at 16 + 91 + 6 = 113 however short the label is.
                const CGFloat dx = x + labelWidth + 6;
                const CGSize value = fitted(detail, right - dx);
                detail->setFrame({{dx, (height - value.height) / 2}, value});
            }
            break;
        }
        default:
            _textLabel->setFrame({{x, (height - text.height) / 2}, {right - x, text.height}});
            break;
        }
    }
}
