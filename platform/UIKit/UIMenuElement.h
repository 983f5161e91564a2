// UIMenuElement: what a menu lists: an action (UIAction) or a menu of its own (UIMenu), each with
// a title and an optional image (a system symbol, drawn in the row's text colour). Immutable
// once made. Main thread only.
#pragma once

#include <UIKit/UIImage.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <string>

using UIMenuElementAttributes = uint64_t;
// Shown dimmed and never chosen.
inline constexpr UIMenuElementAttributes UIMenuElementAttributesDisabled = 1 << 0;
// Drawn in the system red: the action destroys something.
inline constexpr UIMenuElementAttributes UIMenuElementAttributesDestructive = 1 << 1;
// Not shown at all.
inline constexpr UIMenuElementAttributes UIMenuElementAttributesHidden = 1 << 2;

class UIMenuElement : public NSObject {
    OBJC_CLASS(UIMenuElement, NSObject)

    const std::string& title() const { return _title; }
    // nil: a row without an image.
    UIImage* image() const { return _image.get(); }

protected:
    void setTitleAndImage(std::string title, UIImage* image);

private:
    std::string _title;
    Ref<UIImage> _image;
};
