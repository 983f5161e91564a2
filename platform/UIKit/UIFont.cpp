#include <UIKit/UIFont.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

OBJC_IMPLEMENT(UIFont)

namespace {

constexpr double kDefaultPointSize = 17.0;
constexpr const char* kPreferredFamily = "Inter";
constexpr const char* kFallbackFamily = "DejaVu Sans";
// Fonts of this many sizes and weights are kept for reuse; past it the table starts again
// (fonts still in use live on through their references).
constexpr size_t kMaxSharedFonts = 256;

// One font map and one context for the whole process. Pango objects are not thread-safe, so
// every use goes through `mutex`. Never freed: fonts may be measured from static destructors.
struct PangoShared {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::string family;
    std::map<std::pair<double, double>, Ref<UIFont>> fonts; // by (size, weight)
};

void applyTextOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Rounded positions would make widths depend on the size of a device pixel.
    pango_context_set_round_glyph_positions(context, FALSE);
}

// Whether fontconfig gives `family` itself when asked for it, rather than a substitute.
bool familyIsInstalled_locked(PangoShared& shared, const char* family) {
    PangoFontDescription* wanted = pango_font_description_new();
    pango_font_description_set_family(wanted, family);
    pango_font_description_set_absolute_size(wanted, kDefaultPointSize * PANGO_SCALE);
    bool installed = false;
    if (PangoFont* font = pango_font_map_load_font(shared.fontMap, shared.context, wanted)) {
        PangoFontDescription* got = pango_font_describe(font);
        const char* gotFamily = pango_font_description_get_family(got);
        installed = gotFamily && g_ascii_strcasecmp(gotFamily, family) == 0;
        pango_font_description_free(got);
        g_object_unref(font);
    }
    pango_font_description_free(wanted);
    return installed;
}

PangoShared& pangoShared() {
    static PangoShared* shared = [] {
        auto* s = new PangoShared;
        s->fontMap = pango_cairo_font_map_new();
        s->context = pango_font_map_create_context(s->fontMap);
        applyTextOptions(s->context);
        s->family =
            familyIsInstalled_locked(*s, kPreferredFamily) ? kPreferredFamily : kFallbackFamily;
        return s;
    }();
    return *shared;
}

// The device's named weights and the OpenType weights of the faces that stand for them; weights
// in between are interpolated.
constexpr std::array<std::pair<double, double>, 11> kWeightAnchors{{
    {-1.0, 100},
    {UIFontWeightUltraLight, 100},
    {UIFontWeightThin, 200},
    {UIFontWeightLight, 300},
    {UIFontWeightRegular, 400},
    {UIFontWeightMedium, 500},
    {UIFontWeightSemibold, 600},
    {UIFontWeightBold, 700},
    {UIFontWeightHeavy, 800},
    {UIFontWeightBlack, 900},
    {1.0, 1000},
}};

int pangoWeight(UIFontWeight weight) {
    for (size_t i = 1; i < kWeightAnchors.size(); ++i) {
        const auto [x1, y1] = kWeightAnchors[i];
        if (weight <= x1) {
            const auto [x0, y0] = kWeightAnchors[i - 1];
            return int(std::lround(y0 + (weight - x0) / (x1 - x0) * (y1 - y0)));
        }
    }
    return 1000;
}

double sanitisedSize(double fontSize) {
    return std::isfinite(fontSize) && fontSize > 0 ? fontSize : kDefaultPointSize;
}

double sanitisedWeight(UIFontWeight weight) {
    return std::isfinite(weight) ? std::clamp(weight, -1.0, 1.0) : UIFontWeightRegular;
}

} // namespace

UIFont::~UIFont() {
    if (_description) pango_font_description_free(_description);
}

Ref<UIFont> UIFont::systemFontOfSize(double fontSize) {
    return systemFontOfSize_weight(fontSize, UIFontWeightRegular);
}

Ref<UIFont> UIFont::boldSystemFontOfSize(double fontSize) {
    return systemFontOfSize_weight(fontSize, UIFontWeightBold);
}

Ref<UIFont> UIFont::fontWithSize(double fontSize) const {
    return systemFontOfSize_weight(fontSize, _weight);
}

Ref<UIFont> UIFont::systemFontOfSize_weight(double fontSize, UIFontWeight weight) {
    const double size = sanitisedSize(fontSize);
    const double w = sanitisedWeight(weight);
    PangoShared& shared = pangoShared();
    std::lock_guard guard(shared.mutex);
    auto found = shared.fonts.find({size, w});
    if (found != shared.fonts.end()) return found->second;
    if (shared.fonts.size() >= kMaxSharedFonts) shared.fonts.clear();
    Ref<UIFont> font = make(size, w);
    shared.fonts.emplace(std::pair{size, w}, font);
    return font;
}

// Called with pangoShared().mutex held.
Ref<UIFont> UIFont::make(double fontSize, UIFontWeight weight) {
    PangoShared& shared = pangoShared();
    Ref<UIFont> font = UIFont::alloc()->init();
    font->_pointSize = fontSize;
    font->_weight = weight;
    font->_familyName = shared.family;
    font->_description = pango_font_description_new();
    pango_font_description_set_family(font->_description, shared.family.c_str());
    pango_font_description_set_weight(font->_description, PangoWeight(pangoWeight(weight)));
    pango_font_description_set_absolute_size(font->_description, fontSize * PANGO_SCALE);

    PangoFontMetrics* metrics =
        pango_context_get_metrics(shared.context, font->_description, nullptr);
    const double ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    const double descent = double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    const double height = double(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    font->_ascender = ascent;
    font->_descender = -descent;
    // Fonts without a line gap report no height of their own.
    font->_lineHeight = height > 0 ? height : ascent + descent;
    return font;
}

CGSize UIFont::sizeOfString(const std::string& text) const {
    if (text.empty()) return {0, 0};
    PangoShared& shared = pangoShared();
    std::lock_guard guard(shared.mutex);
    PangoLayout* layout = pango_layout_new(shared.context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, _description);
    const auto length = gssize(std::min<size_t>(text.size(), INT32_MAX));
    if (g_utf8_validate(text.data(), length, nullptr)) {
        pango_layout_set_text(layout, text.data(), int(length));
    } else {
        // Pango would warn on every call; measure what the text shows, with U+FFFD in place of
        // each bad sequence.
        gchar* valid = g_utf8_make_valid(text.data(), length);
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {double(logical.width) / PANGO_SCALE, _lineHeight};
}

void UIFont::preparePangoContext(PangoContext* context) {
    if (context) applyTextOptions(context);
}
