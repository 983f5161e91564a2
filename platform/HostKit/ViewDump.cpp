#include <HostKit/ViewDump.h>

#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>

namespace {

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
    const CGRect f = view->frame();
    nlohmann::json out = {{"class", view->className()},
            {"frame", {f.origin.x, f.origin.y, f.size.width, f.size.height}},
            {"alpha", view->alpha()},
            {"hidden", view->isHidden()},
            {"image", imageOf(view)},
            {"text", textOf(view)},
            {"scroll", scrollOf(view)},
            {"subviews", nlohmann::json::array()}};
    if (const std::optional<std::string>& label = view->accessibilityLabel()) {
        out["accessibilityLabel"] = *label;
    }
    return out;
}

nlohmann::json ViewDump::dump(const UIView* view) {
    nlohmann::json out = node(view);
    if (out.is_null()) return out;
    nlohmann::json& subviews = out["subviews"];
    for (const Ref<UIView>& subview : view->subviews())
        subviews.push_back(dump(subview.get()));
    return out;
}
