// Owning handles for Cairo objects, and Cairo surfaces over ImageIO pixel buffers.
// Handles are plain unique_ptrs: one owner, destroyed with it. Any thread, one at a time per
// object (Cairo objects are not shared between threads here).
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cairo.h>

#include <memory>

namespace render::detail {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextHandle = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternHandle = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// An ARGB32 surface drawing straight into `pixels`, which must outlive it. Check the surface's
// status: Cairo reports a failure there rather than returning null.
SurfaceHandle surfaceOver(imageio::PixelBuffer& pixels);

// An ARGB32 surface reading `pixels`, used only as a source: nothing is drawn into it. The
// surface holds a reference to the buffer for as long as Cairo keeps the surface (patterns and
// snapshots included), so the pixels cannot go away under it. Null for null pixels.
SurfaceHandle surfaceSharing(std::shared_ptr<const imageio::PixelBuffer> pixels);

} // namespace render::detail
