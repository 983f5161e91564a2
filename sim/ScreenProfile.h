#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumsim {

// The simulated screen: its size in points and its scale (pixels per point), written
// "WxH@S" (e.g. "390x844@3"; fractions are allowed: "375.5x812@2"). Value type.
struct ScreenProfile {
    // Largest side in points and largest scale accepted; beyond them a profile is a typo.
    static constexpr double kMaxPoints = 10000;
    static constexpr double kMaxScale = 10;

    double width = 390;
    double height = 844;
    double scale = 3;

    // Parses "WxH@S": three plain decimal numbers (digits with at most one '.', no sign, no
    // exponent, no spaces), each positive and finite, sides at most kMaxPoints, scale at most
    // kMaxScale. Returns nullopt for anything else.
    static std::optional<ScreenProfile> parse(std::string_view text);

    // The canonical "WxH@S" text, numbers in their shortest form ("375.5x812@2"); parse() of
    // it gives the same profile back.
    std::string toString() const;

    friend bool operator==(const ScreenProfile&, const ScreenProfile&) = default;
};

} // namespace lumsim
