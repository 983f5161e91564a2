#include <UIKit/UIScreen.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

OBJC_IMPLEMENT(UIScreen)

UIScreen* UIScreen::mainScreen() {
    static UIScreen* const screen = [] {
        Ref<UIScreen> s = UIScreen::alloc()->init();
        s->_profile = profileFromEnvironment();
        s->_traitCollection = UITraitCollection::traitCollectionWithUserInterfaceStyle_displayScale(
            UIUserInterfaceStyleLight, s->_profile.scale);
        return s.detach();
    }();
    return screen;
}

CGRect UIScreen::nativeBounds() const {
    return {{0, 0}, {_profile.size.width * _profile.scale, _profile.size.height * _profile.scale}};
}

namespace {

// A positive finite number at the front of `text`, which is advanced past it.
std::optional<double> takeNumber(std::string_view& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::optional<UIScreenProfile> UIScreen::parseProfile(std::string_view text) {
    // from_chars would also take a sign or "inf"; only plain digits start a number here.
    auto digitNext = [&] {
        return !text.empty() &&
               (std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.');
    };
    if (!digitNext()) return std::nullopt;
    const std::optional<double> width = takeNumber(text);
    if (!width || !takeChar(text, 'x') || !digitNext()) return std::nullopt;
    const std::optional<double> height = takeNumber(text);
    if (!height || !takeChar(text, '@') || !digitNext()) return std::nullopt;
    const std::optional<double> scale = takeNumber(text);
    if (!scale || *scale > 10 || !text.empty()) return std::nullopt;
    return UIScreenProfile{{*width, *height}, *scale};
}

UIScreenProfile UIScreen::profileFromEnvironment() {
    const char* value = std::getenv("LUM_SCREEN");
    if (!value) return {};
    return parseProfile(value).value_or(UIScreenProfile{});
}
