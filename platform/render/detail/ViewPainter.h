// ViewPainter: walks a view tree and paints it onto one Cairo context, as the device composites
// its layers.
//
// For each view, back to front: nothing if it is hidden or its alpha is not above 0; its
// geometry (centre, transform about the centre, bounds origin as the scroll offset of what it
// holds); then its shadow, the blurred backdrop of a blur effect view (BackdropBlur), background,
// content (image or text), subviews and border, the lot composited as one group at the view's
// alpha when that is below 1. masksToBounds clips content
// and subviews to the rounded bounds (rounded at the corners the layer's maskedCorners names).
//
// Only what can be seen is drawn, and nothing that cannot be seen is decoded: everything is
// culled against the device area still visible (the output narrowed by clipping ancestors); a
// clipping view outside it is skipped with its whole subtree, another view's own content is. A
// subview that covers the whole visible area with opaque pixels (an opaque background, or an
// opaque photo filling it) hides what lies under it: the view's background, its content and the
// subviews before it are not drawn. Rounded shapes on the pixel grid fill and clip through
// ShapeMaskCache.
//
// Before painting, prefetch() makes the pixels of every image the paint will draw, several at a
// time (FramePixels): it walks the tree as painting does, with the same culling and occlusion,
// and only plans each image (ImagePainter::plan); painting then takes the pixels from there.
// Whatever the walk does not foresee is still decoded when it is painted, so it decides only how
// soon pixels are made, never what is drawn.
//
// A painter borrows the context, the property source and the label painter for its lifetime.
// Main thread, during a render (the decodes of prefetch() run on worker threads of their own).
#pragma once

#include <render/detail/DeviceRect.h>
#include <render/detail/FramePixels.h>
#include <render/detail/ImagePainter.h>
#include <render/detail/LayerStyle.h>

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <vector>

class UIView;

namespace render {
class PresentationValues;
}

namespace render::detail {

class BackdropBlur;
class LabelPainter;

class ViewPainter {
public:
    ViewPainter(cairo_t* cr, const PresentationValues& values, LabelPainter& labels);

    // Paints `root` and its tree in the root's own bounds, at the current transform of the
    // context (the root's own centre and transform are not applied). `visible` is the device
    // area of the output.
    void paintRoot(UIView* root, const DeviceRect& visible);

    // Makes the pixels of the images that paintRoot(root, visible) will draw, in parallel, and
    // keeps them for it. Call it first, on the same context.
    void prefetch(UIView* root, const DeviceRect& visible);

    // True when paintRoot(root, visible) will paint every pixel of `visible` with an opaque
    // colour, whatever the output held before (so it need not be cleared): the root's own opaque
    // background, or an opaque subview over all of it. Call it just before paintRoot, on the
    // same context; what it finds out is used by that paint.
    bool paintsEveryPixel(UIView* root, const DeviceRect& visible);

    // Paints `overlay` (a view outside the tree, its geometry in the root's coordinates) over
    // what paintRoot painted.
    void paintOverlay(UIView* root, UIView* overlay, const DeviceRect& visible);

private:
    // The last subview that paints every pixel of an area opaquely; when it does so with its
    // image, that image as prepared on the way (not while planning), to be painted as it is.
    struct Occluder {
        size_t index = 0;
        std::optional<ImagePainter::Prepared> image;
    };

    // In the four below, `image`, where given, is the view's own image already prepared for
    // `visible` by its parent's findOccluder: painted as it is instead of prepared again.
    // Applies the view's geometry and paints it.
    void paintView(UIView* view, const DeviceRect& visible,
                   std::optional<ImagePainter::Prepared> image = std::nullopt);
    // Paints a view whose geometry is already applied: the group at its alpha, shadow included.
    void paintLayer(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                    std::optional<ImagePainter::Prepared> image = std::nullopt);
    // paintLayer without a cross-dissolve.
    void paintLayerNow(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                       std::optional<ImagePainter::Prepared> image);
    // Backdrop, background, content, subviews and border, at full opacity and without the shadow.
    void paintBody(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                   const BackdropBlur* backdrop = nullptr,
                   std::optional<ImagePainter::Prepared> image = std::nullopt);
    // The content and the subviews from `first` on, inside whatever clip is set; `firstImage` is
    // the prepared image of the subview at `first`, when it occludes with one.
    void paintInside(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                     bool withContent, size_t first, std::optional<ImagePainter::Prepared> image,
                     std::optional<ImagePainter::Prepared> firstImage);
    void fillShape(const LayerStyle& style, const CGColor& colour);
    void paintShadow(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    void paintBorder(const LayerStyle& style);
    // The last subview of `view` that paints every pixel of `visible` opaquely, if any.
    std::optional<Occluder> findOccluder(UIView* view, const DeviceRect& visible);
    // Device box of everything the view's subtree may paint: its own bounds and, past views that
    // do not clip, its descendants', with their shadows (and its own when `withShadow`). Sizes
    // groups and content shadows.
    DeviceRect subtreeBox(UIView* view, const LayerStyle& style, bool withShadow);
    // Saves the state, clips to the part of `visible` the subtree (shadows included) may paint
    // and pushes a group there; false, with nothing saved or pushed, when that part is empty.
    // The caller pops the group and restores.
    bool pushSubtreeGroup(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    // prefetch()'s walk: the images of a view whose geometry is applied, and of its subviews.
    void planLayer(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                   std::vector<ImagePainter::PixelRequest>& requests);
    // The area a view's content and subviews are seen in (`visible`, narrowed by the view's
    // clip), or nullopt when a clipping view lies outside `visible` altogether.
    static std::optional<DeviceRect> insideArea(const LayerStyle& style, const DeviceRect& own,
                                                const DeviceRect& visible);
    // Applies the geometry of `view` (a subview of what the context is set up for, its bounds
    // `bounds`) to the context; false, leaving the context as it was, when the view cannot be
    // seen through it (a degenerate or non-finite transform or geometry).
    bool applyGeometry(UIView* view, CGRect bounds);

    cairo_t* _cr;
    const PresentationValues& _values;
    LabelPainter& _labels;
    // The frame's images, made by prefetch(); painters for shadow masks share their parent's.
    FramePixels _ownPixels;
    const FramePixels* _pixels = &_ownPixels;
    // While prefetch() walks the tree: images are planned, never decoded.
    bool _planning = false;
    // The root's occluder, when paintsEveryPixel found it.
    UIView* _knownRoot = nullptr;
    std::optional<Occluder> _knownOccluder;
};

} // namespace render::detail
