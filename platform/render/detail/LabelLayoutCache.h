// LabelLayoutCache: lines of label text laid out by Pango once and kept between renders, so that
// a frame that shows the same labels again (icon names, cell titles) only draws their glyphs.
// Laying a line out (itemising, shaping, measuring) costs several times more than drawing it.
//
// A line is keyed by everything that lays it out: the font's description, the text, the
// ellipsize mode and, only when it ellipsizes, the width it must fit. A layout is never changed
// once made, so a kept one draws exactly what a fresh one would. At most kCapacity lines, the
// least recently used dropped first.
//
// Pango objects belong to one thread: each thread has its own cache (forThisThread), with its
// own Pango context, made as UIFont prepares one.
#pragma once

#include <cache/LruCache.h>

#include <cstddef>
#include <memory>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace render::detail {

class LabelLayoutCache {
public:
    static constexpr size_t kCapacity = 512;

    struct LayoutDeleter {
        void operator()(PangoLayout* layout) const;
    };
    // A reference of its own to a layout.
    using LayoutHandle = std::unique_ptr<PangoLayout, LayoutDeleter>;

    // A laid-out line and its measurements, in points.
    struct Line {
        LayoutHandle layout;
        double width = 0;    // logical width
        double x = 0;        // logical left edge (the layout draws this far right of its origin)
        double baseline = 0; // from the layout's top
    };

    LabelLayoutCache();
    ~LabelLayoutCache();
    LabelLayoutCache(const LabelLayoutCache&) = delete;
    LabelLayoutCache& operator=(const LabelLayoutCache&) = delete;

    // The calling thread's cache.
    static LabelLayoutCache& forThisThread();

    // `text` (UTF-8; invalid sequences shown as replacement characters) as one line in `font`,
    // ellipsized by `ellipsize` (a PangoEllipsizeMode) to fit `width` points when that is not
    // PANGO_ELLIPSIZE_NONE and `width` is positive, else never wrapped. Never null.
    std::shared_ptr<const Line> line(const PangoFontDescription* font, const std::string& text,
                                     int ellipsize, double width);

private:
    struct Key {
        // A copy of the description in the cache's own keys; the caller's in a lookup.
        std::shared_ptr<const PangoFontDescription> font;
        std::string text;
        int ellipsize;
        double width; // 0 unless ellipsizing
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    Line layOut(const PangoFontDescription* font, const std::string& text, int ellipsize,
                double width) const;

    // Declared first so that it is destroyed last: the layouts hold it.
    struct ContextDeleter {
        void operator()(PangoContext* context) const;
    };
    std::unique_ptr<PangoContext, ContextDeleter> _context;
    cache::LruCache<Key, std::shared_ptr<const Line>, KeyHash> _lines{kCapacity};
};

} // namespace render::detail
