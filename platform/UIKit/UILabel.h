// UILabel: a view that shows a read-only text in one font and colour.
//
// Defaults as on the device: no text, the system font of 17 points, labelColor, natural
// alignment, one line, truncation at the tail, no touches (userInteractionEnabled NO), not
// opaque, content hugging 251 and compression resistance 750 on both axes. The intrinsic content
// size is the text measured with the font (UIFont::sizeOfString), rounded up to whole pixels of
// the view's display scale: the widest of its lines by the number of lines shown (a line break
// starts a new line; numberOfLines 0 shows them all, otherwise at most that many). A label of
// more than one line also wraps, as on the device: at word boundaries (a word wider than the
// whole line is broken between characters), at preferredMaxLayoutWidth when it is set (which the
// intrinsic size then uses), else at the bounds width when drawn. A nil or empty text has the
// intrinsic size (0, 0). Setting the text or the font invalidates it. The renderer
// draws text() with font()'s Pango description in textColor(). Main thread, as UIKit.
#pragma once

#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIView.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum NSTextAlignment : int64_t {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode : int64_t {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

class UILabel : public UIView {
    OBJC_CLASS_WITH_INIT(UILabel, UIView)

public:
    UILabel* initWithFrame(CGRect frame) override;
    UILabel* init();

    // nil and "" differ as on the device, though both show nothing.
    const std::optional<std::string>& text() const { return _text; }
    void setText(std::optional<std::string> text);
    // setText(nullptr) is nil, as `label.text = nil` on the device.
    void setText(std::nullptr_t) { setText(std::optional<std::string>()); }
    // Never nil; setting nil restores the default font.
    UIFont* font() const { return _font.get(); }
    void setFont(UIFont* font);
    // Never nil; setting nil restores labelColor.
    UIColor* textColor() const { return _textColor.get(); }
    void setTextColor(UIColor* color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment) { _textAlignment = alignment; }
    // 0 means as many lines as the text has; negative values count as 0.
    int64_t numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(int64_t lines);
    NSLineBreakMode lineBreakMode() const { return _lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode mode) { _lineBreakMode = mode; }

    // The width a label of more than one line wraps at in its intrinsic size; 0 (the default)
    // wraps only when drawn, at the bounds width. Negative values count as 0.
    double preferredMaxLayoutWidth() const { return _preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);

    // The lines shown, each measured with font(): the text split at line breaks and wrapped at
    // preferredMaxLayoutWidth or else the bounds width (one-line labels do not wrap), cut to
    // numberOfLines. Empty for a nil or empty text.
    std::vector<std::string> visibleLines() const;

    CGSize intrinsicContentSize() override;
    // The intrinsic content size, whatever size is offered.
    CGSize sizeThatFits(CGSize size) override;

private:
    // The lines of the text wrapped at `width` (none at 0), cut to numberOfLines.
    std::vector<std::string> linesForWidth(double width) const;

    std::optional<std::string> _text;
    Ref<UIFont> _font;
    Ref<UIColor> _textColor;
    NSTextAlignment _textAlignment = NSTextAlignmentNatural;
    int64_t _numberOfLines = 1;
    NSLineBreakMode _lineBreakMode = NSLineBreakByTruncatingTail;
    double _preferredMaxLayoutWidth = 0;
};
