/*
 * Turns a string, font, ellipsize mode and width into a measured Pango layout, reusing an earlier
 * one when an equal request was made on the same thread. line() first reduces the request to a
 * key, then looks it up; on a miss layOut() shapes and measures the text, and the result is stored
 * under a key that owns its font description. Callers share ownership of the line, so it outlives
 * its eviction from the cache.
 */
#include <render/detail/LabelLayoutCache.h>

#include <UIKit/UIFont.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace render::detail {

void LabelLayoutCache::LayoutDeleter::operator()(PangoLayout* layout) const {
    g_object_unref(layout);
}

namespace {

// Fits the shared_ptr to const in a key, whose deleter receives a const pointer while Pango's free
// function wants a mutable one.
void freeDescription(const PangoFontDescription* description) {
    pango_font_description_free(const_cast<PangoFontDescription*>(description));
}

} // namespace

// Fonts are compared by value, not address, so a lookup key that borrows the caller's description
// matches a stored key holding a copy. A null font equals only another null font.
bool LabelLayoutCache::Key::operator==(const Key& other) const {
    if (text != other.text || ellipsize != other.ellipsize || width != other.width) return false;
    if (!font || !other.font) return font == other.font;
    return pango_font_description_equal(font.get(), other.font.get());
}

// Must stay consistent with operator==: the font is hashed by its contents, so equal descriptions
// at different addresses land on the same entry.
size_t LabelLayoutCache::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<std::string>()(key.text);
    h = h * 31 + (key.font ? pango_font_description_hash(key.font.get()) : 0);
    h = h * 31 + std::hash<int>()(key.ellipsize);
    return h * 31 + std::hash<double>()(key.width);
}

void LabelLayoutCache::ContextDeleter::operator()(PangoContext* context) const {
    g_object_unref(context);
}

LabelLayoutCache::LabelLayoutCache()
    : _context(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    // Has to happen before any layout is created from the context, since layouts take their
    // settings from it.
    UIFont::preparePangoContext(_context.get());
}

LabelLayoutCache::~LabelLayoutCache() = default;

LabelLayoutCache& LabelLayoutCache::forThisThread() {
    // Built on a thread's first call and destroyed when that thread exits, so the returned
    // reference must not be handed to another thread.
    thread_local LabelLayoutCache cache;
    return cache;
}

LabelLayoutCache::Line LabelLayoutCache::layOut(const PangoFontDescription* font,
                                                const std::string& text, int ellipsize,
                                                double width) const {
    LayoutHandle layout(pango_layout_new(_context.get()));
    // Keeps line breaks inside the text from starting new paragraphs, so the result stays one
    // line.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_font_description(layout.get(), font);
    // Pango takes an int length. A cut at INT_MAX could split a multi-byte character; validation
    // then fails and the repairing branch handles it.
    const int length = int(std::min<size_t>(text.size(), INT_MAX));
    if (g_utf8_validate(text.data(), length, nullptr)) {
        pango_layout_set_text(layout.get(), text.data(), length);
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), length);
        pango_layout_set_text(layout.get(), valid, -1);
        g_free(valid);
    }
    // Pango widths are in units of 1/PANGO_SCALE point, so 100 points become 102400. The clamp
    // comes before the cast because converting a double too large for int is undefined.
    if (ellipsize != PANGO_ELLIPSIZE_NONE && width > 0) {
        // Only an ellipsizing layout gets a width: with one, Pango would wrap instead of clip.
        pango_layout_set_width(layout.get(), int(std::min(width * PANGO_SCALE, double(INT_MAX))));
        pango_layout_set_ellipsize(layout.get(), PangoEllipsizeMode(ellipsize));
    }
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    Line line;
    line.width = double(logical.width) / PANGO_SCALE;
    line.x = double(logical.x) / PANGO_SCALE;
    line.baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
    // Moved last, because the measurements above still read through the local handle, which is
    // null afterwards.
    line.layout = std::move(layout);
    return line;
}

std::shared_ptr<const LabelLayoutCache::Line>
LabelLayoutCache::line(const PangoFontDescription* font, const std::string& text, int ellipsize,
                       double width) {
    // Without ellipsizing, the width has no effect on the layout, so the key drops it: the same
    // text asked for at 100 and at 200 points shares one entry.
    const bool ellipsizes = ellipsize != PANGO_ELLIPSIZE_NONE && width > 0;
    // The empty deleter borrows the caller's description, which spares a copy on each hit. This
    // key must not be stored as it is.
    Key key{std::shared_ptr<const PangoFontDescription>(font, [](const PangoFontDescription*) {}),
            text, ellipsizes ? ellipsize : PANGO_ELLIPSIZE_NONE, ellipsizes ? width : 0};
    if (std::optional<std::shared_ptr<const Line>> found = _lines.find(key)) return *found;
    auto laid = std::make_shared<const Line>(layOut(font, text, ellipsize, width));
    // The stored key needs its own copy, or it would dangle once the caller's description is
    // freed. The copy compares and hashes equal, so later lookups still find it.
    if (font)
        key.font = std::shared_ptr<const PangoFontDescription>(pango_font_description_copy(font),
                                                               freeDescription);
    // Each line costs 1, which makes the cache's capacity a count of lines rather than of bytes.
    return _lines.insert(key, std::move(laid), 1);
}

} // namespace render::detail
