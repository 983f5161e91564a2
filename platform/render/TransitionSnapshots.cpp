/*
 * Hooks an off-screen render of a view into UIView as a callback, registered from a static
 * initializer.
 */
#include <render/TransitionSnapshots.h>

#include <render/Renderer.h>

#include <UIKit/UIImage.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>

#include <memory>

namespace render {

Ref<NSObject> TransitionSnapshots::snapshot(UIView* view) {
    const double scale = UIScreen::mainScreen()->scale();
    std::optional<imageio::PixelBuffer> pixels = Renderer().render(view, scale);
    if (!pixels) return nullptr;
    // The image gets the scale the pixels were rendered at, so it keeps the view's size in points:
    // 200 pixels at scale 2 are 100 points.
    return UIImage::imageWithPixels(std::make_shared<imageio::PixelBuffer>(std::move(*pixels)),
                                    scale);
}

void TransitionSnapshots::install() {
    UIView::setTransitionSnapshotter(&TransitionSnapshots::snapshot);
}

namespace {
// Runs when the library loads.
const bool kInstalled = (TransitionSnapshots::install(), true);
} // namespace

} // namespace render
