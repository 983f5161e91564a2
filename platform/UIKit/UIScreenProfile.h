// UIScreenProfile: a screen's size in points and its scale (pixels per point), written "WxH@S"
// ("390x844@3"; fractions are allowed: "375.5x812@2"). The main screen reads it from LUM_SCREEN
// (UIScreen.h); lumiora-sim writes it there and into a device's marker. Value type; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

#include <optional>
#include <string>
#include <string_view>

struct UIScreenProfile {
    // Largest side in points and largest scale a profile may give; beyond them it is a typo.
    static constexpr CGFloat kMaxPoints = 10000;
    static constexpr CGFloat kMaxScale = 10;

    CGSize size{390, 844};
    CGFloat scale = 3;

    // "WxH@S": three plain decimal numbers (digits with at most one '.' between digits; no sign,
    // exponent, "inf" or spaces), each positive, sides at most kMaxPoints and the scale at most
    // kMaxScale, with nothing before or after. nullopt for anything else.
    static std::optional<UIScreenProfile> parse(std::string_view text);

    // The canonical "WxH@S", numbers in their shortest form ("375.5x812@2"); parse() of it gives
    // this profile back.
    std::string toString() const;

    friend bool operator==(const UIScreenProfile&, const UIScreenProfile&) = default;
};
