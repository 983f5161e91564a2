#include <UIKit/UILabel.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(UILabel)

namespace {

constexpr double kDefaultFontSize = 17;
constexpr UILayoutPriority kLabelHuggingPriority = 251;

// Rounds up to the next whole pixel, as the device reports label sizes.
double ceilToPixel(double points, double scale) {
    return std::ceil(points * scale) / scale;
}

} // namespace

UILabel* UILabel::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _font = UIFont::systemFontOfSize(kDefaultFontSize);
    _textColor = UIColor::labelColor();
    setUserInteractionEnabled(false);
    setOpaque(false);
    for (UILayoutConstraintAxis axis :
         {UILayoutConstraintAxisHorizontal, UILayoutConstraintAxisVertical}) {
        setContentHuggingPriority_forAxis(kLabelHuggingPriority, axis);
        setContentCompressionResistancePriority_forAxis(UILayoutPriorityDefaultHigh, axis);
    }
    return this;
}

UILabel* UILabel::init() {
    return static_cast<UILabel*>(UIView::init());
}

void UILabel::setText(std::optional<std::string> text) {
    if (text == _text) return;
    _text = std::move(text);
    invalidateIntrinsicContentSize();
}

void UILabel::setFont(UIFont* font) {
    Ref<UIFont> next = font ? Ref<UIFont>(font) : UIFont::systemFontOfSize(kDefaultFontSize);
    if (next.get() == _font.get()) return;
    _font = std::move(next);
    invalidateIntrinsicContentSize();
}

void UILabel::setTextColor(UIColor* color) {
    _textColor = color ? color : UIColor::labelColor();
}

void UILabel::setNumberOfLines(int64_t lines) {
    lines = std::max<int64_t>(lines, 0);
    if (lines == _numberOfLines) return;
    _numberOfLines = lines;
    invalidateIntrinsicContentSize();
}

std::vector<std::string> UILabel::visibleLines() const {
    std::vector<std::string> lines;
    if (!_text || _text->empty()) return lines;
    size_t start = 0;
    while (_numberOfLines == 0 || int64_t(lines.size()) < _numberOfLines) {
        const size_t end = _text->find('\n', start);
        lines.push_back(_text->substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

CGSize UILabel::intrinsicContentSize() {
    const std::vector<std::string> lines = visibleLines();
    if (lines.empty()) return CGSizeZero;
    double width = 0;
    for (const std::string& line : lines)
        width = std::max(width, _font->sizeOfString(line).width);
    const double height = _font->lineHeight() * double(lines.size());
    double scale = traitCollection()->displayScale();
    if (!(scale > 0)) scale = 1;
    return {ceilToPixel(width, scale), ceilToPixel(height, scale)};
}

CGSize UILabel::sizeThatFits(CGSize) {
    return intrinsicContentSize();
}
