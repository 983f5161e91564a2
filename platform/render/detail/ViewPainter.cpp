/*
 * Turns a view tree into Cairo drawing by recursion: paintRoot sets the root's origin and enters
 * paintLayer, which leads through paintLayerNow and paintBody to paintInside; from there paintView
 * applies a subview's geometry and enters paintLayer again. The context's matrix carries positions
 * down the tree, while a device rectangle passed along narrows to what can still be seen. In a
 * frame, prefetch comes first and fills _ownPixels, then paintsEveryPixel may leave the root's
 * occluder for paintBody, then paintRoot uses both. applyGeometry and pushSubtreeGroup change the
 * context and leave it to their callers to restore it.
 */
#include <render/detail/ViewPainter.h>

#include <render/PresentationValues.h>
#include <render/detail/BackdropBlur.h>
#include <render/detail/BoxBlur.h>
#include <render/detail/CairoHandles.h>
#include <render/detail/DeviceGeometry.h>
#include <render/detail/ImagePainter.h>
#include <render/detail/ImagePlacement.h>
#include <render/detail/LabelPainter.h>
#include <render/detail/ShapeMaskCache.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView.h>
#include <UIKit/UIVisualEffectView.h>

#include <algorithm>
#include <cmath>

namespace render::detail {

namespace {

// A shadow mask larger than this many pixels is not drawn: no screen needs one, and a view
// geometry gone wrong must not allocate without bound.
constexpr double kMaxShadowPixels = 64.0 * 1024 * 1024;

// All four numbers are tested, since a single NaN or infinity would spread through the matrix to
// whatever is drawn under it.
bool isFinite(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void setSource(cairo_t* cr, const CGColor& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Device pixels a shadow's blur reaches past its shape.
double blurReach(double sigma) {
    // Three sigma hold nearly all of a Gaussian's weight, and one pixel more covers rounding: a
    // sigma of 2.5 gives 8 + 1 = 9. paintShadow and subtreeBox must both use this reach, or a
    // group sized by the second would cut off the shadow drawn by the first.
    return std::ceil(3 * sigma) + 1;
}

// Sets the device clip of `cr` to `box` (device space), keeping its transform.
void clipToDeviceBox(cairo_t* cr, const DeviceRect& box) {
    // The rectangle is laid under the identity matrix, so a turned view does not turn it, and
    // putting the matrix back afterwards does not move a clip already set. cairo_clip can only
    // narrow the present clip, so callers save the state first and restore it to widen the clip
    // again.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
    cairo_clip(cr);
    cairo_set_matrix(cr, &ctm);
}

bool isAxisAligned(cairo_t* cr) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    return DeviceGeometry::isAxisAligned(ctm);
}

// What a blur effect view shows of the layers below it, read before it paints anything itself.
std::optional<BackdropBlur> captureBackdrop(cairo_t* cr, UIView* view, const LayerStyle& style,
                                            const DeviceRect& visible) {
    auto* effectView = dynamic_cast<UIVisualEffectView*>(view);
    if (!effectView) return std::nullopt;
    auto* blur = dynamic_cast<UIBlurEffect*>(effectView->effect());
    if (!blur) return std::nullopt;
    const DeviceRect area = DeviceGeometry::boxOf(cr, style.bounds).intersection(visible);
    if (area.isEmpty()) return std::nullopt;
    const UIBlurEffect::Material material = blur->materialForTraits(style.traits);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The blur works on device pixels, so the material's radius is scaled with the context: 20
    // under a scale of 2 is passed on as 40.
    return BackdropBlur::capture(cr, area, material.blurRadius * DeviceGeometry::linearScale(ctm),
                                 material.tint);
}

// The ready mask of the layer's rounded shape; the cache holds shapes with all four corners
// rounded, the rest are drawn as paths.
std::optional<ShapeMaskCache::Mask> cachedShape(cairo_t* cr, const LayerStyle& style) {
    if (style.corners != kCALayerAllCorners) return std::nullopt;
    // find also gives nothing for a turned shape or one too large for the cache, so callers keep a
    // path to fall back on.
    return ShapeMaskCache::shared().find(cr, style.bounds, style.cornerRadius, style.curve);
}

// Lets paintLayerNow tell whether a translucent view has content to fade. It must name the same
// kinds of view that paintInside draws: a kind added only there would be painted at full strength
// in a translucent view that has nothing else.
bool hasOwnContent(UIView* view) {
    if (auto* imageView = dynamic_cast<UIImageView*>(view)) return imageView->image() != nullptr;
    if (auto* label = dynamic_cast<UILabel*>(view)) return label->text() && !label->text()->empty();
    return false;
}

} // namespace

ViewPainter::ViewPainter(cairo_t* cr, const PresentationValues& values, LabelPainter& labels)
    : _cr(cr), _values(values), _labels(labels) {}

void ViewPainter::paintRoot(UIView* root, const DeviceRect& visible) {
    if (!root || root->isHidden()) return;
    const LayerStyle style = LayerStyle::of(root, _values);
    // Written as "not above 0" rather than "0 or below", so that a NaN alpha is refused too.
    if (!(style.alpha > 0) || !isFinite(style.bounds)) return;
    cairo_save(_cr);
    // Brings the corner of the root's bounds to the context's origin: with a bounds origin of (0,
    // 120), what lies at y = 120 in the root is painted at the top.
    cairo_translate(_cr, -style.bounds.origin.x, -style.bounds.origin.y);
    paintLayer(root, style, visible);
    cairo_restore(_cr);
}

void ViewPainter::prefetch(UIView* root, const DeviceRect& visible) {
    if (!root || root->isHidden()) return;
    const LayerStyle style = LayerStyle::of(root, _values);
    if (!(style.alpha > 0) || !isFinite(style.bounds)) return;
    std::vector<ImagePainter::PixelRequest> requests;
    // findOccluder reads this flag and plans images instead of preparing them, so it must be set
    // before the walk and cleared after it, before any painting.
    _planning = true;
    cairo_save(_cr);
    // The same shift as in paintRoot: the plans are made from the matrix, so they fit the later
    // paint only if both walks start from the same one.
    cairo_translate(_cr, -style.bounds.origin.x, -style.bounds.origin.y);
    planLayer(root, style, visible, requests);
    cairo_restore(_cr);
    _planning = false;
    // The requests are gathered over the whole walk and handed over together, which is what lets
    // the decodes run side by side.
    _ownPixels.fetchAll(requests);
}

std::optional<DeviceRect> ViewPainter::insideArea(const LayerStyle& style, const DeviceRect& own,
                                                  const DeviceRect& visible) {
    // Nothing of a clipping view shows outside its bounds, its subtree included.
    if (!style.masksToBounds) return visible;
    if (!own.intersects(visible)) return std::nullopt;
    // With visible from 0 to 100 across and the view's box from 50 to 150, 50 to 100 remains. For
    // a turned view the box is larger than the shape, so this only culls; the exact clip is set in
    // paintBody.
    return visible.intersection(own);
}

// What paintLayer and paintBody would draw, decided as they decide it.
void ViewPainter::planLayer(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                            std::vector<ImagePainter::PixelRequest>& requests) {
    const std::optional<DeviceRect> inner =
        insideArea(style, DeviceGeometry::boxOf(_cr, style.bounds), visible);
    if (!inner) return;
    const std::optional<Occluder> occluder = findOccluder(view, *inner);
    // An occluder hides this view's own image, so its pixels are not asked for.
    if (!occluder)
        if (auto* imageView = dynamic_cast<UIImageView*>(view))
            if (std::optional<ImagePainter::Prepared> image =
                    ImagePainter::plan(_cr, imageView, style.bounds, style.traits, *inner);
                image && image->request)
                requests.push_back(*image->request);
    const std::vector<Ref<UIView>>& subviews = view->subviews();
    // The walk starts at the occluder itself, not after it, since its image is still to be drawn:
    // with five subviews and the occluder at index 3, subviews 3 and 4 are planned.
    for (size_t i = occluder ? occluder->index : 0; i < subviews.size(); ++i) {
        UIView* sub = subviews[i].get();
        if (sub->isHidden()) continue;
        const LayerStyle subStyle = LayerStyle::of(sub, _values);
        if (!(subStyle.alpha > 0)) continue;
        cairo_save(_cr);
        if (applyGeometry(sub, subStyle.bounds)) planLayer(sub, subStyle, *inner, requests);
        cairo_restore(_cr);
    }
}

void ViewPainter::paintOverlay(UIView* root, UIView* overlay, const DeviceRect& visible) {
    if (!root || !overlay) return;
    const CGRect b = _values.bounds(root);
    cairo_save(_cr);
    // The overlay's centre is given in the root's coordinates, so it needs the same origin shift
    // as the root's own subviews; paintView then applies the overlay's geometry.
    cairo_translate(_cr, -b.origin.x, -b.origin.y);
    paintView(overlay, visible);
    cairo_restore(_cr);
}

bool ViewPainter::paintsEveryPixel(UIView* root, const DeviceRect& visible) {
    if (!root || root->isHidden()) return false;
    const LayerStyle style = LayerStyle::of(root, _values);
    // A translucent root lets the old output through whatever it holds, so nothing below alpha 1
    // can qualify.
    if (!(style.alpha >= 1) || !isFinite(style.bounds)) return false;
    cairo_save(_cr);
    cairo_translate(_cr, -style.bounds.origin.x, -style.bounds.origin.y);
    const bool square = style.cornerRadius <= 0;
    bool covers = false;
    // The root's box has to hold the whole output first; a rounded root that clips is then ruled
    // out as well, because its corners stay open.
    if (DeviceGeometry::boxOf(_cr, style.bounds).contains(visible)) {
        if (square && style.background && style.background->alpha >= 1) {
            covers = true;
        } else if (square || !style.masksToBounds) {
            _knownOccluder = findOccluder(root, visible);
            // Kept even when no occluder was found, so that paintBody does not search a second
            // time. The answer stays valid there because the root's box contains visible, so a
            // clip by its bounds narrows nothing.
            _knownRoot = root;
            covers = _knownOccluder.has_value();
        }
    }
    cairo_restore(_cr);
    return covers;
}

bool ViewPainter::applyGeometry(UIView* view, CGRect b) {
    const CGPoint centre = _values.center(view);
    const CGAffineTransform t = _values.transform(view);
    if (!isFinite(b) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return false;
    // The layer's anchor point is its centre: the transform turns the bounds about it, and the
    // bounds origin shifts what the view holds (a scroll view's content offset).
    cairo_matrix_t ctm, local, toBounds, step;
    cairo_get_matrix(_cr, &ctm);
    cairo_matrix_init_translate(&toBounds, -b.size.width / 2 - b.origin.x,
                                -b.size.height / 2 - b.origin.y);
    // Points pass through toBounds, then local, then the old matrix, as cairo_matrix_multiply
    // applies its first factor first. With bounds origin (0, 50), size 100 by 40, centre (60, 30)
    // and no transform, the point (0, 50) goes to (-50, -20) and then to (10, 10), the view's
    // top-left corner in its parent.
    cairo_matrix_init(&local, t.a, t.b, t.c, t.d, t.tx + centre.x, t.ty + centre.y);
    cairo_matrix_multiply(&step, &toBounds, &local);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &step, &ctm);
    // Cairo puts a context in a permanent error state on a singular matrix; such a view is
    // flattened to nothing anyway.
    cairo_matrix_t check = combined;
    // The inversion runs on a copy because cairo_matrix_invert overwrites its argument. A
    // transform scaled to 0 fails here, and the context still has its old matrix.
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return false;
    // The transform's own entries were not tested above, and even finite factors can overflow when
    // multiplied, so the result is checked as a whole.
    for (double v : {combined.xx, combined.yx, combined.xy, combined.yy, combined.x0, combined.y0})
        if (!std::isfinite(v)) return false;
    cairo_set_matrix(_cr, &combined);
    return true;
}

void ViewPainter::paintView(UIView* view, const DeviceRect& visible,
                            std::optional<ImagePainter::Prepared> image) {
    if (view->isHidden()) return;
    const LayerStyle style = LayerStyle::of(view, _values);
    if (!(style.alpha > 0)) return;
    cairo_save(_cr);
    if (applyGeometry(view, style.bounds)) paintLayer(view, style, visible, std::move(image));
    cairo_restore(_cr);
}

void ViewPainter::paintLayer(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                             std::optional<ImagePainter::Prepared> image) {
    // Without a transition, or when the old look yields no pixels, the view is simply painted as
    // it is now.
    const std::optional<PresentationValues::Transition> tr = _values.transition(view);
    std::shared_ptr<const imageio::PixelBuffer> before =
        tr ? tr->before->decodedPixels(0, 0) : nullptr;
    if (!before) {
        paintLayerNow(view, style, visible, std::move(image));
        return;
    }
    // The old look and the new one mixed in proportion (added, each at its share), then laid
    // over what is below as one layer.
    if (!pushSubtreeGroup(view, style, visible)) return;
    {
        SurfaceHandle surface = surfaceSharing(before);
        const double scale = tr->before->scale();
        cairo_save(_cr);
        cairo_translate(_cr, style.bounds.origin.x, style.bounds.origin.y);
        // The old look is stored in pixels but placed in the view's units: at a scale of 2, an
        // image 200 pixels wide spans 100 units.
        cairo_scale(_cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(_cr, surface.get(), 0, 0);
        cairo_paint_with_alpha(_cr, 1 - tr->progress);
        cairo_restore(_cr);
    }
    cairo_push_group(_cr);
    paintLayerNow(view, style, visible, std::move(image));
    cairo_pop_group_to_source(_cr);
    // Adding keeps opaque pixels opaque: at a progress of 0.25 the shares are 0.75 and 0.25, which
    // sum to 1. Laid OVER instead, they would reach only 0.25 + 0.75 * 0.75 = 0.81, and what is
    // below would shine through in the middle of the change.
    cairo_set_operator(_cr, CAIRO_OPERATOR_ADD);
    cairo_paint_with_alpha(_cr, tr->progress);
    cairo_set_operator(_cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(_cr);
    cairo_paint(_cr);
    // Matches the cairo_save made inside pushSubtreeGroup.
    cairo_restore(_cr);
}

void ViewPainter::paintLayerNow(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                                std::optional<ImagePainter::Prepared> image) {
    if (!insideArea(style, DeviceGeometry::boxOf(_cr, style.bounds), visible)) return;

    // Read before the view's own group is pushed: the group starts empty.
    const std::optional<BackdropBlur> backdrop = captureBackdrop(_cr, view, style, visible);
    // Alpha applies to the finished look, not to each layer. An opaque subview over an opaque
    // background at alpha 0.5 must give half subview and half of what is below; faded one by one,
    // the background would show through the subview with a share of 0.25.
    const bool group = style.alpha < 1 && (style.background || style.border || style.shadow ||
                                           hasOwnContent(view) || !view->subviews().empty());
    if (!group) {
        if (style.shadow) paintShadow(view, style, visible);
        paintBody(view, style, visible, backdrop ? &*backdrop : nullptr, std::move(image));
        return;
    }
    // The group only needs what the subtree can paint, not the whole clip.
    if (!pushSubtreeGroup(view, style, visible)) return;
    // The shadow goes inside the group, before the body, so it lies under the view and fades along
    // with it.
    if (style.shadow) paintShadow(view, style, visible);
    paintBody(view, style, visible, backdrop ? &*backdrop : nullptr, std::move(image));
    cairo_pop_group_to_source(_cr);
    cairo_paint_with_alpha(_cr, style.alpha);
    cairo_restore(_cr);
}

bool ViewPainter::pushSubtreeGroup(UIView* view, const LayerStyle& style,
                                   const DeviceRect& visible) {
    // Rounded out to whole pixels, because a clip edge running through a pixel would weaken what
    // is painted there.
    const DeviceRect extent = subtreeBox(view, style, true).intersection(visible).roundedOut();
    if (extent.isEmpty()) return false;
    cairo_save(_cr);
    clipToDeviceBox(_cr, extent);
    cairo_push_group(_cr);
    return true;
}

void ViewPainter::paintBody(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                            const BackdropBlur* backdrop,
                            std::optional<ImagePainter::Prepared> image) {
    const DeviceRect own = DeviceGeometry::boxOf(_cr, style.bounds);
    const bool ownVisible = own.intersects(visible);
    // Empty when nothing of a clipping view shows; findOccluder and the extent test below then
    // have nothing to work on.
    const DeviceRect inner = insideArea(style, own, visible).value_or(DeviceRect{});
    // What an opaque subview covers entirely is never drawn: not the background, not the
    // content, not the subviews under it.
    std::optional<Occluder> occluder;
    if (view == _knownRoot) {
        // Found before the output was left uncleared: it must be the one painted.
        occluder = std::exchange(_knownOccluder, std::nullopt);
        // Used up by this one paint, so a later paint of the same root searches afresh.
        _knownRoot = nullptr;
    } else {
        occluder = findOccluder(view, inner);
    }
    // The occluder decides three things together: the view's content is left out, the subviews
    // start at it, and its prepared image is taken along so that it is not prepared again.
    const bool withContent = !occluder;
    const size_t first = occluder ? occluder->index : 0;
    std::optional<ImagePainter::Prepared> firstImage =
        occluder ? std::move(occluder->image) : std::nullopt;
    if (ownVisible && backdrop && !occluder) backdrop->paint(_cr, style);
    if (ownVisible && style.background && !occluder) fillShape(style, *style.background);

    if (!style.masksToBounds) {
        paintInside(view, style, inner, withContent, first, std::move(image),
                    std::move(firstImage));
    } else if (style.cornerRadius <= 0) {
        cairo_save(_cr);
        cairo_rectangle(_cr, style.bounds.origin.x, style.bounds.origin.y, style.bounds.size.width,
                        style.bounds.size.height);
        cairo_clip(_cr);
        paintInside(view, style, inner, withContent, first, std::move(image),
                    std::move(firstImage));
        cairo_restore(_cr);
    } else if (std::optional<ShapeMaskCache::Mask> mask = cachedShape(_cr, style)) {
        auto* imageView = dynamic_cast<UIImageView*>(view);
        // Without an occluder first is 0, so it equals the count only when the view has no
        // subviews.
        if (withContent && imageView && first == view->subviews().size()) {
            // An image alone in its rounded clip goes straight through the mask.
            if (!image)
                image = ImagePainter::prepare(_cr, imageView, style.bounds, style.traits, inner,
                                              _pixels);
            // An image that does not qualify is not lost: it is handed to paintInside below, which
            // draws it as prepared.
            if (image && image->kind == ImagePainter::Prepared::Kind::Copy && !image->tint) {
                ImagePainter::drawMasked(_cr, *image, *mask);
                // The return skips the border at the end of the method, so it is drawn here.
                if (ownVisible && style.border) paintBorder(style);
                return;
            }
        }
        const DeviceRect extent = inner.roundedOut();
        if (!extent.isEmpty()) {
            cairo_save(_cr);
            clipToDeviceBox(_cr, extent);
            cairo_push_group(_cr);
            paintInside(view, style, inner, withContent, first, std::move(image),
                        std::move(firstImage));
            cairo_pop_group_to_source(_cr);
            // Cairo ties a source to the matrix in force when it is set. The popped group
            // therefore stays in place, and the identity matrix affects only the mask, whose
            // position is in device pixels.
            cairo_identity_matrix(_cr);
            cairo_mask_surface(_cr, mask->surface.get(), mask->x, mask->y);
            cairo_restore(_cr);
        }
    } else {
        // Reached by rounded clips the cache does not serve, such as a turned view or one with
        // only some corners rounded.
        cairo_save(_cr);
        CornerPath::add(_cr, style.bounds, style.cornerRadius, style.curve, style.corners);
        cairo_clip(_cr);
        paintInside(view, style, inner, withContent, first, std::move(image),
                    std::move(firstImage));
        cairo_restore(_cr);
    }
    // The border lies over the content and the subviews, inside the bounds.
    if (ownVisible && style.border) paintBorder(style);
}

void ViewPainter::paintInside(UIView* view, const LayerStyle& style, const DeviceRect& visible,
                              bool withContent, size_t first,
                              std::optional<ImagePainter::Prepared> image,
                              std::optional<ImagePainter::Prepared> firstImage) {
    if (withContent) {
        if (image) {
            ImagePainter::draw(_cr, *image);
        } else if (auto* imageView = dynamic_cast<UIImageView*>(view)) {
            ImagePainter::paint(_cr, imageView, style.bounds, style.traits, visible, _pixels);
        } else if (auto* label = dynamic_cast<UILabel*>(view)) {
            // A view that does not clip can get here for its subviews' sake while its own bounds
            // are out of sight; its text is then skipped.
            if (DeviceGeometry::boxOf(_cr, style.bounds).intersects(visible))
                _labels.paint(_cr, label, style.bounds, style.traits);
        }
    }
    const std::vector<Ref<UIView>>& subviews = view->subviews();
    // The prepared image belongs to the subview at first alone. The ones above it are passed none
    // and prepare their own.
    for (size_t i = first; i < subviews.size(); ++i)
        paintView(subviews[i].get(), visible, i == first ? std::move(firstImage) : std::nullopt);
}

void ViewPainter::fillShape(const LayerStyle& style, const CGColor& colour) {
    setSource(_cr, colour);
    if (style.cornerRadius > 0) {
        if (std::optional<ShapeMaskCache::Mask> mask = cachedShape(_cr, style)) {
            cairo_save(_cr);
            cairo_identity_matrix(_cr);
            // false is right for any colour; true would copy the core, which matches blending only
            // if the colour is opaque.
            ShapeMaskCache::composite(_cr, *mask, false);
            cairo_restore(_cr);
            return;
        }
    }
    // Also the way for square corners, which skip the cache.
    CornerPath::add(_cr, style.bounds, style.cornerRadius, style.curve, style.corners);
    cairo_fill(_cr);
}

std::optional<ViewPainter::Occluder> ViewPainter::findOccluder(UIView* view,
                                                               const DeviceRect& visible) {
    // An empty area has no pixels to cover, so no subview is examined and no image prepared for
    // it.
    if (visible.isEmpty()) return std::nullopt;
    const std::vector<Ref<UIView>>& subviews = view->subviews();
    // Runs from the topmost subview down, so the first hit hides the most. The decrement inside
    // the test lets the unsigned index end after 0: three subviews are visited as 2, 1, 0. Only
    // direct subviews are examined, not what they hold.
    for (size_t i = subviews.size(); i-- > 0;) {
        UIView* sub = subviews[i].get();
        if (sub->isHidden() || !(_values.alpha(sub) >= 1)) continue;
        cairo_save(_cr);
        const CGRect bounds = _values.bounds(sub);
        std::optional<Occluder> found;
        // Only an unturned view fills its device box: a turned one leaves its corners open.
        if (applyGeometry(sub, bounds) && isAxisAligned(_cr) &&
            DeviceGeometry::boxOf(_cr, bounds).contains(visible)) {
            // Built only for a subview that has passed the alpha and geometry tests above.
            const LayerStyle style = LayerStyle::of(sub, _values);
            const bool square = style.cornerRadius <= 0;
            if (square && style.background && style.background->alpha >= 1) {
                found = Occluder{i, std::nullopt};
            } else if (auto* imageView = dynamic_cast<UIImageView*>(sub);
                       imageView && (square || !style.masksToBounds)) {
                // While planning, as if the pixels will decode: they are not decoded yet.
                std::optional<ImagePainter::Prepared> image =
                    _planning ? ImagePainter::plan(_cr, imageView, bounds, style.traits, visible)
                              : ImagePainter::prepare(_cr, imageView, bounds, style.traits, visible,
                                                      _pixels);
                // That the view's box covers the area is not enough, since the image may fill less
                // of it, so the image's own device pixels are tested as well.
                if (image && image->opaque && image->kind == ImagePainter::Prepared::Kind::Copy &&
                    image->devicePixels.contains(visible)) {
                    // A planned image only foretells the prepared one; it is never painted.
                    found = Occluder{i, _planning ? std::nullopt : std::move(image)};
                }
            }
        }
        cairo_restore(_cr);
        if (found) return found;
    }
    return std::nullopt;
}

void ViewPainter::paintBorder(const LayerStyle& style) {
    const CGRect outer = style.bounds;
    // Clamped first, so that the border width below is taken off the corner actually drawn.
    const double radius = CornerPath::clampedRadius(outer, style.cornerRadius);
    const double width = style.borderWidth;
    cairo_save(_cr);
    CornerPath::add(_cr, outer, radius, style.curve, style.corners);
    const CGRect inner = CGRectInset(outer, width, width);
    // With bounds of 100 by 100, a radius of 10 and a width of 2, the inner outline is 96 by 96
    // with a radius of 8. A border at least half as wide as the shorter side leaves no inner
    // outline, and the whole shape is filled.
    if (inner.size.width > 0 && inner.size.height > 0)
        CornerPath::add(_cr, inner, std::max(0.0, radius - width), style.curve, style.corners);
    // Points between the outlines lie inside one of them and are filled; points within the inner
    // one lie inside both, an even count, and stay open.
    cairo_set_fill_rule(_cr, CAIRO_FILL_RULE_EVEN_ODD);
    setSource(_cr, *style.border);
    cairo_fill(_cr);
    cairo_restore(_cr);
}

void ViewPainter::paintShadow(UIView* view, const LayerStyle& style, const DeviceRect& visible) {
    cairo_matrix_t ctm;
    cairo_get_matrix(_cr, &ctm);
    const double sigma = style.shadowRadius * DeviceGeometry::linearScale(ctm);
    const double reach = blurReach(sigma);

    // The shape, moved by the offset in the layer's own coordinates.
    cairo_save(_cr);
    // Shifted under the view's own matrix, so the offset turns and scales with the view.
    cairo_translate(_cr, style.shadowOffset.width, style.shadowOffset.height);
    cairo_matrix_t shifted;
    cairo_get_matrix(_cr, &shifted);
    // With a shape, its outline alone casts the shadow; otherwise the alpha of what the view
    // paints does.
    const bool shape = style.hasShape();
    const DeviceRect source =
        shape ? DeviceGeometry::boxOf(_cr, style.bounds) : subtreeBox(view, style, false);
    cairo_restore(_cr);
    if (!source.outset(reach, reach).intersects(visible)) return;
    // Only the mask under the visible area is needed, plus what the blur pulls in from around it.
    const DeviceRect region =
        source.outset(reach, reach).intersection(visible.outset(reach, reach)).roundedOut();
    // Tested before the sizes are cast to int. A region of 8192 by 8192 pixels is the largest
    // square still drawn.
    if (region.isEmpty() || region.width() * region.height() > kMaxShadowPixels) return;

    SurfaceHandle mask(
        cairo_image_surface_create(CAIRO_FORMAT_A8, int(region.width()), int(region.height())));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
    // With the offset, the mask's device space is the output's: one matrix serves both.
    cairo_surface_set_device_offset(mask.get(), -region.x0, -region.y0);
    {
        ContextHandle mc(cairo_create(mask.get()));
        cairo_set_matrix(mc.get(), &shifted);
        if (shape) {
            CornerPath::add(mc.get(), style.bounds, style.cornerRadius, style.curve, style.corners);
            cairo_fill(mc.get());
        } else {
            // A second painter draws the content into the mask, where only its alpha is kept. It
            // shares the pixels already made, and it calls paintBody rather than paintLayer: the
            // view's own shadow would recurse without end, and its alpha is not part of the mask.
            ViewPainter content(mc.get(), _values, _labels);
            content._pixels = _pixels;
            content.paintBody(view, style, region);
        }
    }
    // Cairo must finish its drawing before the bytes are changed directly, and must be told
    // afterwards that they have changed.
    cairo_surface_flush(mask.get());
    BoxBlur::blurAlpha(cairo_image_surface_get_data(mask.get()), int(region.width()),
                       int(region.height()), cairo_image_surface_get_stride(mask.get()), sigma);
    cairo_surface_mark_dirty(mask.get());
    // The mask is placed by region's corner below. With the offset still set, that corner would
    // count twice: for region.x0 = 37 the mask would land at 74.
    cairo_surface_set_device_offset(mask.get(), 0, 0);

    cairo_save(_cr);
    cairo_identity_matrix(_cr);
    setSource(_cr, *style.shadow);
    cairo_mask_surface(_cr, mask.get(), region.x0, region.y0);
    cairo_restore(_cr);
}

DeviceRect ViewPainter::subtreeBox(UIView* view, const LayerStyle& style, bool withShadow) {
    DeviceRect box = DeviceGeometry::boxOf(_cr, style.bounds);
    if (withShadow && style.shadow) {
        cairo_matrix_t ctm;
        cairo_get_matrix(_cr, &ctm);
        // Works out the same reach as paintShadow, so the group has room for the blur.
        const double reach = blurReach(style.shadowRadius * DeviceGeometry::linearScale(ctm));
        cairo_save(_cr);
        cairo_translate(_cr, style.shadowOffset.width, style.shadowOffset.height);
        box = box.unite(DeviceGeometry::boxOf(_cr, style.bounds).outset(reach, reach));
        cairo_restore(_cr);
    }
    // The shadow is added before this point because it lies outside the bounds even when the view
    // clips; the image and subviews cannot reach beyond them.
    if (style.masksToBounds) return box;
    // Layer contents are not cut to the bounds: an aspect-fill image spills over them.
    if (auto* imageView = dynamic_cast<UIImageView*>(view); imageView && imageView->image())
        box = box.unite(DeviceGeometry::boxOf(
            _cr, ImagePlacement::rectForContentMode(imageView->contentMode(), style.bounds,
                                                    imageView->image()->size())));
    for (const Ref<UIView>& subview : view->subviews()) {
        if (subview->isHidden()) continue;
        const LayerStyle sub = LayerStyle::of(subview.get(), _values);
        if (!(sub.alpha > 0)) continue;
        cairo_save(_cr);
        // The boxes are in device pixels, so those of differently turned subviews can be united
        // directly. Shadows are included here even when the view's own is not, as they are part of
        // what it shows.
        if (applyGeometry(subview.get(), sub.bounds))
            box = box.unite(subtreeBox(subview.get(), sub, true));
        cairo_restore(_cr);
    }
    return box;
}

} // namespace render::detail
