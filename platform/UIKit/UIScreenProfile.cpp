/*
 * Turns screen size text into a checked profile and back: parse() cuts the text at the first 'x'
 * and the first '@' and puts each piece through parseNumber before it checks the ranges, while
 * toString() joins the same fields through formatNumber.
 */
#include <UIKit/UIScreenProfile.h>

#include <charconv>
#include <cmath>

namespace {

// from_chars alone would take "-1", "1e3", "inf" and "nan" too; a screen size is written with
// digits and at most one point between them.
std::optional<double> parseNumber(std::string_view text) {
    // Turns away "", ".5" and "5."; signs, spaces and exponents fail in the loop below.
    if (text.empty() || text.front() == '.' || text.back() == '.') return std::nullopt;
    int points = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (points > 1) return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string formatNumber(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the range up to `end`.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace

std::optional<UIScreenProfile> UIScreenProfile::parse(std::string_view text) {
    const size_t x = text.find('x');
    const size_t at = text.find('@');
    // An '@' after the 'x' keeps at - x - 1 from wrapping. In "375.5x812@2" x is 5 and at is 9:
    // the height is the 3 characters from 6.
    if (x == std::string_view::npos || at == std::string_view::npos || at < x) return std::nullopt;
    const std::optional<double> width = parseNumber(text.substr(0, x));
    const std::optional<double> height = parseNumber(text.substr(x + 1, at - x - 1));
    const std::optional<double> scale = parseNumber(text.substr(at + 1));
    if (!width || !height || !scale) return std::nullopt;
    if (*width <= 0 || *height <= 0 || *scale <= 0 || *width > kMaxPoints || *height > kMaxPoints ||
        *scale > kMaxScale)
        return std::nullopt;
    return UIScreenProfile{{*width, *height}, *scale};
}

std::string UIScreenProfile::toString() const {
    return formatNumber(size.width) + "x" + formatNumber(size.height) + "@" + formatNumber(scale);
}
