/*
 * Turns a view tree into nested JSON objects. node() describes one view through small helpers,
 * each giving null where its key does not apply, so every object has the same keys. dump() calls
 * node(), then fills its empty "subviews" by recursion. For a window it also adds the status bar,
 * which it has to ask the window for separately.
 */
#include <HostKit/ViewDump.h>

#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace {

// Clamped first, since components outside 0 to 1 would need more than two hex digits; 0.5 gives
// 127.5, which rounds to 128 (80 in hex).
int channelByte(CGFloat value) {
    return static_cast<int>(std::lround(std::clamp<CGFloat>(value, 0, 1) * 255));
}

nlohmann::json hexOf(const std::optional<CGColor>& color) {
    if (!color) return nullptr;
    // Exactly "#", eight digits and the terminating zero. Opaque red becomes "#FF0000FF".
    char text[10];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", channelByte(color->red),
                  channelByte(color->green), channelByte(color->blue), channelByte(color->alpha));
    return text;
}

// A colour can depend on the traits, so it is resolved against this view's own before being
// printed.
nlohmann::json backgroundOf(const UIView* view) {
    UIColor* color = view->backgroundColor();
    if (!color) return nullptr;
    return hexOf(color->resolvedComponents(view->traitCollection()));
}

// A braced list of numbers becomes a JSON array; in the helpers below, a list of pairs that each
// start with a string becomes an object.
nlohmann::json rectOf(CGRect r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// What is drawn now: the running animation's value, else the model's.
CGAffineTransform presentedTransform(const UIView* view) {
    if (std::optional<CAAnimationValue> value =
            view->layer()->presentationValueForKey("transform", CACurrentMediaTime())) {
        // A value of another type in the variant falls through to the model's transform.
        if (const auto* t = std::get_if<CGAffineTransform>(&*value)) return *t;
    }
    return view->transform();
}

// Subclasses of UIImageView count too, as isKindOfClass accepts them; textOf and scrollOf work the
// same way.
nlohmann::json imageOf(const UIView* view) {
    if (!view->isKindOfClass(UIImageView::objcClass())) return nullptr;
    const UIImage* image = static_cast<const UIImageView*>(view)->image();
    if (!image) return nullptr;
    const imageio::PixelSize pixels = image->pixelSize();
    const std::optional<std::string>& path = image->sourcePath();
    return {{"path", path ? nlohmann::json(*path) : nlohmann::json(nullptr)},
            {"pixelWidth", pixels.width},
            {"pixelHeight", pixels.height}};
}

nlohmann::json textOf(const UIView* view) {
    if (!view->isKindOfClass(UILabel::objcClass())) return nullptr;
    const std::optional<std::string>& text = static_cast<const UILabel*>(view)->text();
    // Empty text stays "", distinct from the null of a label without text.
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json scrollOf(const UIView* view) {
    if (!view->isKindOfClass(UIScrollView::objcClass())) return nullptr;
    const auto* scroll = static_cast<const UIScrollView*>(view);
    const CGPoint offset = scroll->contentOffset();
    const CGSize size = scroll->contentSize();
    return {{"contentOffset", {offset.x, offset.y}},
            {"contentSize", {size.width, size.height}},
            {"pagingEnabled", scroll->isPagingEnabled()}};
}

} // namespace

nlohmann::json ViewDump::node(const UIView* view) {
    if (!view) return nullptr;
    const CALayer* layer = view->layer();
    const CGAffineTransform t = presentedTransform(view);
    // A null target view in convertRect_toView means window coordinates. Border and shadow colours
    // are looked up only when width or opacity is above zero, so a colour set on an invisible
    // border shows as null.
    nlohmann::json out = {
        {"class", view->className()},
        {"frame", rectOf(view->frame())},
        {"window", rectOf(view->convertRect_toView(view->bounds(), nullptr))},
        {"alpha", view->alpha()},
        {"hidden", view->isHidden()},
        {"image", imageOf(view)},
        {"text", textOf(view)},
        {"scroll", scrollOf(view)},
        {"accessibilityLabel", view->accessibilityLabel()
                                   ? nlohmann::json(*view->accessibilityLabel())
                                   : nlohmann::json(nullptr)},
        {"backgroundColor", backgroundOf(view)},
        {"userInteractionEnabled", view->isUserInteractionEnabled()},
        {"cornerRadius", layer->cornerRadius()},
        {"borderColor", layer->borderWidth() > 0 ? hexOf(layer->borderColor()) : nullptr},
        {"shadowColor", layer->shadowOpacity() > 0 ? hexOf(layer->shadowColor()) : nullptr},
        {"transform", {t.a, t.b, t.c, t.d, t.tx, t.ty}},
        {"subviews", nlohmann::json::array()}};
    return out;
}

nlohmann::json ViewDump::dump(const UIView* view) {
    nlohmann::json out = node(view);
    // Only a null `view` ends here; indexing "subviews" below needs an object.
    if (out.is_null()) return out;
    // A reference into `out`, so the children are added in place; it stays valid because no keys
    // are added to `out` afterwards.
    nlohmann::json& subviews = out["subviews"];
    for (const Ref<UIView>& subview : view->subviews())
        subviews.push_back(dump(subview.get()));
    if (view->isKindOfClass(UIWindow::objcClass())) {
        // The bar is made on first use and laid out when drawn: what a dump shows is what the
        // next frame draws.
        auto* window = const_cast<UIWindow*>(static_cast<const UIWindow*>(view));
        // Asked before statusBar(), so that dumping a window without a visible bar does not create
        // one.
        if (window->showsStatusBar()) {
            UIStatusBar* bar = window->statusBar();
            // Must come before the bar is dumped, or its frames could be those of an earlier
            // layout.
            bar->layoutIfNeeded();
            subviews.push_back(dump(bar));
        }
    }
    return out;
}
