// ViewPainter: walks a view tree and paints it onto one Cairo context, as the device composites
// its layers.
//
// For each view, back to front: nothing if it is hidden or its alpha is not above 0; its
// geometry (centre, transform about the centre, bounds origin as the scroll offset of what it
// holds); then its shadow, background, content (image or text), subviews and border, the lot
// composited as one group at the view's alpha when that is below 1. masksToBounds clips content
// and subviews to the rounded bounds. Everything is culled against the device area still visible
// (the output narrowed by clipping ancestors) before it is drawn or its pixels are asked for:
// a clipping view outside it is skipped with its whole subtree, another view's own content is.
//
// A painter borrows the context, the property source and the label painter for its lifetime.
// Main thread, during a render.
#pragma once

#include <render/detail/DeviceRect.h>
#include <render/detail/LayerStyle.h>

#include <cairo.h>

class UIView;

namespace render {
class PresentationValues;
}

namespace render::detail {

class LabelPainter;

class ViewPainter {
public:
    ViewPainter(cairo_t* cr, const PresentationValues& values, LabelPainter& labels);

    // Paints `root` and its tree in the root's own bounds, at the current transform of the
    // context (the root's own centre and transform are not applied). `visible` is the device
    // area of the output.
    void paintRoot(UIView* root, const DeviceRect& visible);

private:
    // Applies the view's geometry and paints it.
    void paintView(UIView* view, const DeviceRect& visible);
    // Paints a view whose geometry is already applied: the group at its alpha, shadow included.
    void paintLayer(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    // Background, content, subviews and border, at full opacity and without the shadow.
    void paintBody(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    void paintContent(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    void paintShadow(UIView* view, const LayerStyle& style, const DeviceRect& visible);
    void paintBorder(const LayerStyle& style);
    // Device box of everything the view's subtree may paint: its own bounds and, past views that
    // do not clip, its descendants', with their shadows (and its own when `withShadow`). Sizes
    // groups and content shadows.
    DeviceRect subtreeBox(UIView* view, const LayerStyle& style, bool withShadow);
    // Applies the geometry of `view` (a subview of what the context is set up for) to the
    // context; false, leaving the context as it was, when the view cannot be seen through it
    // (a degenerate or non-finite transform or geometry).
    bool applyGeometry(UIView* view, const LayerStyle& style);

    cairo_t* _cr;
    const PresentationValues& _values;
    LabelPainter& _labels;
};

} // namespace render::detail
