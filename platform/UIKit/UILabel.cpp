/*
 * Splits a label's text into lines and measures them to size the view. linesForWidth does the
 * splitting for both visibleLines, which can fall back to the bounds width, and
 * intrinsicContentSize, which uses only the preferred width. Setters that affect the size return
 * early when nothing changes and otherwise invalidate the intrinsic size.
 */
#include <UIKit/UILabel.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(UILabel)

namespace {

constexpr double kDefaultFontSize = 17;
constexpr UILayoutPriority kLabelHuggingPriority = 251;

// Rounds up to the next whole pixel, as the device reports label sizes.
double ceilToPixel(double points, double scale) {
    // At scale 3, 20.1 points are 60.3 pixels, which round up to 61 and give about 20.33 points.
    return std::ceil(points * scale) / scale;
}

bool startsCodePoint(char byte) {
    // In UTF-8 the bytes after the first of a character have the top bits 10. For the pair C3 A9,
    // C3 starts a character and A9 does not.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Appends the lines of `paragraph` (no line breaks in it) wrapped at `width` points: greedily at
// spaces, and a word wider than the line between its characters.
void wrapParagraph(const std::string& paragraph, const UIFont& font, double width,
                   std::vector<std::string>& out) {
    auto fits = [&](const std::string& s) { return font.sizeOfString(s).width <= width; };
    std::string line;
    size_t start = 0;
    // The comparison includes the end, so an empty paragraph still runs once, and a trailing space
    // yields a last empty word.
    while (start <= paragraph.size()) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(start, end - start);
        start = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty()) out.push_back(std::move(line));
        line.clear();
        // Too wide on its own: as many characters as fit on each line, at least one.
        while (!fits(word)) {
            size_t cut = 0;
            for (size_t i = 1; i <= word.size(); ++i) {
                if (i < word.size() && !startsCodePoint(word[i])) continue;
                if (!fits(word.substr(0, i)) && cut > 0) break;
                cut = i;
                if (i == word.size()) break;
            }
            // A single character wider than the line can't be split further; it leaves the loop
            // and becomes the current line.
            if (cut >= word.size()) break;
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // The remainder stays open, so the next words can still join it.
        line = std::move(word);
    }
    // Pushed even when empty, so a blank paragraph takes up a line.
    out.push_back(std::move(line));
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
    // Fonts are compared by identity: an equal font in another object still invalidates the size.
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

void UILabel::setPreferredMaxLayoutWidth(double width) {
    // NaN and infinity count as 0 as well, which means no preferred width.
    width = std::isfinite(width) && width > 0 ? width : 0;
    if (width == _preferredMaxLayoutWidth) return;
    _preferredMaxLayoutWidth = width;
    invalidateIntrinsicContentSize();
}

std::vector<std::string> UILabel::visibleLines() const {
    return linesForWidth(_preferredMaxLayoutWidth > 0 ? _preferredMaxLayoutWidth
                                                      : bounds().size.width);
}

std::vector<std::string> UILabel::linesForWidth(double width) const {
    std::vector<std::string> lines;
    if (!_text || _text->empty()) return lines;
    const bool wraps = _numberOfLines != 1 && std::isfinite(width) && width > 0;
    size_t start = 0;
    // The limit is tested only between paragraphs, so wrapping one can overshoot it. With a limit
    // of 2 and a first paragraph of 3 lines, the resize below cuts the result back to 2.
    while (_numberOfLines == 0 || int64_t(lines.size()) < _numberOfLines) {
        const size_t end = _text->find('\n', start);
        std::string paragraph = _text->substr(start, end == std::string::npos ? end : end - start);
        if (wraps)
            wrapParagraph(paragraph, *_font, width, lines);
        else
            lines.push_back(std::move(paragraph));
        // A text that ends in a line break still gets a last empty line, because the search goes
        // on after the break.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (_numberOfLines > 0 && int64_t(lines.size()) > _numberOfLines)
        lines.resize(size_t(_numberOfLines));
    return lines;
}

CGSize UILabel::intrinsicContentSize() {
    // A preferred width of 0 turns wrapping off here, so the intrinsic size does not depend on the
    // current bounds.
    const std::vector<std::string> lines = linesForWidth(_preferredMaxLayoutWidth);
    if (lines.empty()) return CGSizeZero;
    double width = 0;
    for (const std::string& line : lines)
        width = std::max(width, _font->sizeOfString(line).width);
    const double height = _font->lineHeight() * double(lines.size());
    double scale = traitCollection()->displayScale();
    // Catches zero, negative and NaN scales, as ceilToPixel divides by the scale.
    if (!(scale > 0)) scale = 1;
    return {ceilToPixel(width, scale), ceilToPixel(height, scale)};
}

CGSize UILabel::sizeThatFits(CGSize) {
    return intrinsicContentSize();
}
