// Renderer: draws a view tree as it stands now into pixels, as the device's compositor would
// show it, and writes screenshots as PNG.
//
// What is drawn: each view's background in its traits' appearance (light or dark), corner radius
// with circular or continuous corners, border inside the bounds, blurred shadow, the blurred
// backdrop of a blur effect view (UIVisualEffectView with a UIBlurEffect), image (by
// content mode, upright, template images in the tint colour) or label text, and subviews; alpha
// composites a view with its subtree as one group; hidden and fully transparent views are
// skipped; transforms turn about the view's centre; clipsToBounds clips to the rounded bounds.
// Only what lies inside the output is drawn or decoded: a subtree clipped away, or an image view
// off screen, costs no decode (see detail/ViewPainter.h). Images decode at the pixel size they
// are drawn at, through UIImage's shared decoded-image cache; the images of a frame decode in
// parallel, on up to as many threads as the machine has, before it is painted.
//
// The root is drawn in its own bounds: the output is its bounds size times `scale`, rounded up
// to whole pixels; its own centre and transform are not applied (its alpha and hidden state are).
// Property values are read through a PresentationValues object: by default the running
// animations' presentation values at the clock's time (AnimatedValues), the model's where
// nothing animates. A UIWindow root of the main screen's size is drawn with its status bar over it
// (unless hidden).
//
// Main thread, as UIKit: the renderer reads the view tree while it draws (its decoding threads
// only read images, which are immutable). A Renderer may be
// reused; it keeps nothing between renders but the shared image caches.
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <optional>
#include <string>

class UIView;

namespace render {

class PresentationValues;

class Renderer {
public:
    // Reads the tree through `values`, which must outlive the renderer.
    explicit Renderer(const PresentationValues& values);
    // Reads the running animations' presentation values (AnimatedValues::shared()).
    Renderer();

    // The tree under `root` at `scale` pixels per point, in Cairo's premultiplied ARGB32 layout
    // (transparent where nothing is drawn). nullopt, with a one-line reason in `error` (which may
    // be null), for a nil root, a scale that is not finite and positive, an output that is empty
    // or above imageio::kMaxPixelCount pixels, or when memory or Cairo fails.
    std::optional<imageio::PixelBuffer> render(UIView* root, double scale,
                                               std::string* error = nullptr) const;

    // render() with the presentation values.
    static std::optional<imageio::PixelBuffer> renderView(UIView* root, double scale,
                                                          std::string* error = nullptr);

    // Renders `root` and writes it as a PNG to `hostPath`, a path on the host (not a device
    // path), replacing any file there. False, with the reason in `error` (may be null), when the
    // render fails or the file cannot be written.
    static bool writePNG(UIView* root, const std::string& hostPath, double scale,
                         std::string* error);

private:
    const PresentationValues& _values;
};

} // namespace render
