/*
 * Measures text with Pango and remembers the results, so that repeated proposals for the same text
 * cost a lookup. A request is turned into a byte key that finds or makes its cache entry; the
 * entry then holds one shaped layout per proposed width and height. Shaping ignores the colours of
 * the runs, and a painted text is a copy of the measured layout with colour attributes added, so
 * its size cannot differ from the measured one. The font map, the context, the cache and the key
 * buffer belong to one measurer per thread.
 */
#include "platform/ui/layout/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <pango/pangocairo.h>

namespace platform::ui::layout {

namespace {

// The longest length pango's int units hold, in points.
constexpr double kMaxPangoPoints = double(std::numeric_limits<int>::max() / PANGO_SCALE) - 1;
// Negative lengths become 0 and infinite ones the largest length that fits, so the cast to int
// cannot overflow. With PANGO_SCALE at 1024, 10 points become 10240.
int pangoUnits(double points) { return int(std::clamp(points, 0.0, kMaxPangoPoints) * PANGO_SCALE); }

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight: return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::thin: return PANGO_WEIGHT_THIN;
    case FontWeight::light: return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    // Pango names these two differently: its ultrabold is 800 and its heavy 900, so heavy still
    // comes out lighter than black.
    case FontWeight::heavy: return PANGO_WEIGHT_ULTRABOLD;
    case FontWeight::black: return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

// The caller owns the result and frees it with pango_font_description_free. `scale` multiplies the
// font size, which is how minimumScaleFactor shrinks a text.
PangoFontDescription* description(const Font& font, bool italic, double scale) {
    PangoFontDescription* d = pango_font_description_new();
    // Emoji and scripts Inter lacks come from fontconfig's fallback (Noto Color Emoji …).
    pango_font_description_set_family(d, font.family().c_str());
    pango_font_description_set_weight(d, pangoWeight(font.resolvedWeight()));
    pango_font_description_set_style(d, italic || font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is not converted through the font map's resolution, so a size of 17 at
    // scale 0.95 is 16.15 of the units the layout is measured in.
    pango_font_description_set_absolute_size(d, font.size() * scale * PANGO_SCALE);
    return d;
}

// Keys hold the numbers' bytes: exact, and cheaper than formatting them.
void appendKey(std::string& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

// A missing colour leaves a short marker in place of its four numbers, so that no colour and a
// fully transparent one give different keys.
void appendColor(std::string& key, const std::optional<RGBA>& c) {
    if (!c) {
        key += "-|";
        return;
    }
    appendKey(key, c->red);
    appendKey(key, c->green);
    appendKey(key, c->blue);
    appendKey(key, c->alpha);
}

// Pango's colour channels run from 0 to 65535. Values outside 0 to 1 are clamped first, as the
// cast would wrap them; 0.5 becomes 32768.
guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

}  // namespace

std::size_t TextMeasurer::KeyHash::operator()(const std::string& key) const noexcept {
    // Eight bytes at a time: keys are mostly numbers, and hashing them is on layout's path.
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    const char* at = key.data();
    std::size_t left = key.size();
    // The multiplication carries differences towards the high bits and the shift brings them back
    // down, so that each word affects the low bits too.
    const auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    for (; left >= 8; left -= 8, at += 8) {
        std::uint64_t w;
        // Copied rather than read through a cast pointer, since the key's bytes need not be
        // aligned for a 64-bit read.
        std::memcpy(&w, at, 8);
        mix(w);
    }
    // The last 0 to 7 bytes are padded with zeros. The key's length is in the starting value, so
    // keys that differ just in trailing zero bytes still start from different states.
    std::uint64_t tail = 0;
    std::memcpy(&tail, at, left);
    mix(tail);
    return std::size_t(h ^ (h >> 29));
}

// Rounds up to whole pixels: with a pixel of 0.5, 10.3 gives 10.5. The small slack keeps
// floating-point noise from adding a pixel, so 10.5000001 stays at 10.5. A pixel of zero or less
// turns rounding off.
double TextMeasurer::roundedUp(double value, double pixel) {
    if (pixel <= 0) return value;
    return std::ceil(value / pixel - 1e-6) * pixel;
}

// Each measured text owns one reference to its layout, whether that was newly made or copied for
// colouring.
MeasuredText::~MeasuredText() {
    if (layout) g_object_unref(layout);
}

FontMetrics fontMetrics(const Font& font) {
    const double size = font.size();
    // Size 20 itself takes the display factors: the first metric is 20 * 0.964 = 19.28 there, and
    // 19 * 0.969 = 18.411 at size 19.
    const bool display = size >= 20;
    // Read from Inter's and Inter Display's files (ui-facts §2.2); no line gap.
    return FontMetrics{size * (display ? 0.964 : 0.969), size * (display ? 0.245 : 0.2415),
                       size * (display ? 0.719 : 0.727), 0};
}

// The text's own font wins over the environment's, and body is the last resort. Bold and italic
// from the environment are applied last, to an own font as well.
Font resolvedFont(const EnvironmentValues& e, const Font* own) {
    Font font = own ? *own : (e.font ? *e.font : Font::body);
    // An own font keeps a weight that differs from body's. One with body's weight counts as having
    // none of its own and takes the environment's.
    if (!own || own->resolvedWeight() == Font::body.resolvedWeight()) {
        if (e.fontWeight) font = font.weight(*e.fontWeight);
    }
    if (e.bold) font = font.bold();
    if (e.italic) font = font.italic();
    return font;
}

// One instance per thread lets the cache and the reused key buffer work without locks.
TextMeasurer& TextMeasurer::forThread() {
    thread_local TextMeasurer measurer;
    return measurer;
}

TextMeasurer::TextMeasurer() {
    fontMap_ = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(fontMap_);
    // Unhinted metrics, so that sizes do not depend on the scale a frame is painted at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    // Whole-unit glyph positions would make widths jump as the font size is scaled; fractional
    // ones let them follow it.
    pango_context_set_round_glyph_positions(context_, FALSE);
}

// The cached layouts go before the context and font map they were made from. A layout holds its
// own reference to its context, so a text still held elsewhere keeps that alive.
TextMeasurer::~TextMeasurer() {
    cache_.clear();
    if (context_) g_object_unref(context_);
    if (fontMap_) g_object_unref(fontMap_);
}

// Shapes the request anew on each call, without looking in the cache. No `width` means unbounded
// lines, and `scale` applies to the fonts but not to the line spacing.
std::shared_ptr<MeasuredText> TextMeasurer::layoutText(const TextRequest& request, std::optional<double> width,
                                                       std::optional<int> maxLines, double scale) {
    ++measurements_;
    auto result = std::make_shared<MeasuredText>();
    PangoLayout* layout = pango_layout_new(context_);
    result->layout = layout;
    result->scale = scale;

    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    // Neighbouring runs in one font are one range, so that a text split only for its colours
    // is shaped (and measured) as the plain one.
    PangoAttribute* fontAttr = nullptr;
    const ResolvedRun* fontRun = nullptr;
    for (const auto& run : request.runs) {
        // Pango's attribute ranges are byte offsets into the UTF-8 text, which is what the
        // string's size counts.
        const auto start = guint(text.size());
        text += run.string;
        const auto end = guint(text.size());
        // An empty run adds no range and does not end the current one, so the runs on both sides
        // of it can still merge.
        if (start == end) continue;
        if (fontAttr && fontRun->font == run.font && fontRun->italic == run.italic) {
            // The pending attribute can still grow because it has not been inserted yet. Runs "ab"
            // and "cd" in one font become the single range 0 to 4.
            fontAttr->end_index = end;
            continue;
        }
        if (fontAttr) pango_attr_list_insert(attrs, fontAttr);
        PangoFontDescription* d = description(run.font, run.italic, scale);
        fontAttr = pango_attr_font_desc_new(d);
        pango_font_description_free(d);
        fontAttr->start_index = start;
        fontAttr->end_index = end;
        fontRun = &run;
    }
    // The last range is still pending after the loop. Inserting hands the attribute to the list,
    // so it is not freed here.
    if (fontAttr) pango_attr_list_insert(attrs, fontAttr);
    // A font for the empty text too, so that it has a line height.
    if (!request.runs.empty()) {
        PangoFontDescription* d = description(request.runs.front().font, request.runs.front().italic, scale);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
    }
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    if (request.lineSpacing > 0) pango_layout_set_spacing(layout, pangoUnits(request.lineSpacing));

    // Pango counts in ints: a width beyond them (an infinite proposal) wraps nothing, as no
    // width does; converting it would overflow.
    const bool wraps = width && std::max(0.0, *width) < kMaxPangoPoints;
    if (wraps) {
        pango_layout_set_width(layout, pangoUnits(std::max(0.0, *width)));
        // Lines break between words where possible, and inside a word that is too wide for a line
        // by itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (maxLines) {
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
        if (request.truncation == TruncationMode::head) mode = PANGO_ELLIPSIZE_START;
        if (request.truncation == TruncationMode::middle) mode = PANGO_ELLIPSIZE_MIDDLE;
        // Pango ellipsizes against a set width, so the line limit takes effect just for a wrapping
        // text.
        if (wraps) {
            pango_layout_set_ellipsize(layout, mode);
            // A negative height is a number of lines per paragraph for Pango, not a length.
            pango_layout_set_height(layout, -std::max(1, *maxLines));
        }
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = logical.width / double(PANGO_SCALE);
    double h = logical.height / double(PANGO_SCALE);
    result->lines = pango_layout_get_line_count(layout);
    result->truncated = pango_layout_is_ellipsized(layout);
    result->firstBaseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    // The text does not report more than it was offered, except for the rounding that follows: an
    // offer of 10.3 can still give 10.5 with a pixel of 0.5.
    if (width) w = std::min(w, *width);
    w = TextMeasurer::roundedUp(w, request.pixel);
    h = TextMeasurer::roundedUp(h, request.pixel);
    result->size = Size{w, h};
    // Lines are aligned inside the text's own width, which is the widest line.
    if (request.alignment != TextAlignment::leading || width) {
        // Done after the extents are read, so the reported size is that of the first layout. The
        // extra unit makes up for the truncation in pangoUnits, which could otherwise leave the
        // widest line too little room and wrap it again.
        pango_layout_set_width(layout, w < kMaxPangoPoints ? pangoUnits(w) + 1 : -1);
        pango_layout_set_alignment(layout, request.alignment == TextAlignment::center  ? PANGO_ALIGN_CENTER
                                           : request.alignment == TextAlignment::trailing ? PANGO_ALIGN_RIGHT
                                                                                            : PANGO_ALIGN_LEFT);
    }
    return result;
}

// Whatever affects shaping or size must be in the key, or two different texts would share results.
// Colours are left out on purpose; the entry keeps the request that first made it, whose colours
// layoutText does not read.
std::shared_ptr<TextEntry> TextMeasurer::entry(const TextRequest& request) {
    // The characters with the font of each stretch in one font: what shaping sees. The first
    // run's font gives the text its height when it is empty. Written into storage kept from the
    // last lookup, as this runs for every text laid out anew.
    std::string& key = key_;
    key.clear();
    const auto appendFont = [&key](const ResolvedRun& run) {
        key += '\x1f';
        appendKey(key, run.font.size());
        appendKey(key, double(run.font.resolvedWeight()));
        appendKey(key, double(run.font.design()));
        key += run.font.isItalic() ? 'I' : '-';
        key += run.italic ? 'i' : '-';
    };
    if (!request.runs.empty()) appendFont(request.runs.front());
    const ResolvedRun* fontRun = request.runs.empty() ? nullptr : &request.runs.front();
    for (const auto& run : request.runs) {
        if (run.string.empty()) continue;
        // A font is written again just where it changes, so "ab" and "cd" in one font give the
        // same key as "abcd".
        if (!(fontRun->font == run.font) || fontRun->italic != run.italic) {
            appendFont(run);
            fontRun = &run;
        }
        key += run.string;
    }
    key += '\x1e';
    // -1 stands for no line limit.
    appendKey(key, request.lineLimit ? *request.lineLimit : -1);
    appendKey(key, double(request.truncation));
    appendKey(key, request.minimumScaleFactor);
    appendKey(key, double(request.alignment));
    appendKey(key, request.lineSpacing);
    appendKey(key, request.pixel);
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    // The whole cache is dropped once it has grown past 10000 entries. Entries that callers still
    // hold live on through their shared pointers, but the next lookup makes a new one.
    if (cache_.size() > 10000) cache_.clear();
    auto made = std::make_shared<TextEntry>();
    made->request = request;
    cache_.emplace(key, made);
    return made;
}

// `request` must have the same characters as the one `measured` came from, because the colour
// ranges are counted from its run lengths. Without any colour the measured text itself is
// returned.
std::shared_ptr<const MeasuredText> TextMeasurer::coloured(const std::shared_ptr<const MeasuredText>& measured,
                                                           const TextRequest& request) {
    bool any = false;
    for (const auto& run : request.runs) any = any || run.foreground || run.background;
    if (!any || !measured || !measured->layout) return measured;
    std::string key;
    for (const auto& run : request.runs) {
        // The lengths are needed because differently split texts share one measured text: runs of
        // 2 and 2 bytes colour other characters than runs of 1 and 3.
        appendKey(key, double(run.string.size()));
        appendColor(key, run.foreground);
        appendColor(key, run.background);
    }
    for (const auto& [k, text] : measured->colourings)
        if (k == key) return text;

    auto result = std::make_shared<MeasuredText>();
    result->size = measured->size;
    result->lines = measured->lines;
    result->scale = measured->scale;
    result->firstBaseline = measured->firstBaseline;
    result->truncated = measured->truncated;
    result->layout = pango_layout_copy(measured->layout);
    PangoAttrList* attrs = pango_layout_get_attributes(measured->layout);
    // The list belongs to the measured layout, so the colours go into a copy; the fonts in it are
    // kept and the shared layout stays uncoloured.
    attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    guint start = 0;
    for (const auto& run : request.runs) {
        const auto end = guint(start + run.string.size());
        const auto add = [&](PangoAttribute* a) {
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        };
        if (start != end && run.foreground) {
            add(pango_attr_foreground_new(channel(run.foreground->red), channel(run.foreground->green),
                                          channel(run.foreground->blue)));
            // Pango's colour attributes carry no opacity, so alpha needs an attribute of its own
            // over the same range.
            add(pango_attr_foreground_alpha_new(channel(run.foreground->alpha)));
        }
        if (start != end && run.background) {
            add(pango_attr_background_new(channel(run.background->red), channel(run.background->green),
                                          channel(run.background->blue)));
            add(pango_attr_background_alpha_new(channel(run.background->alpha)));
        }
        start = end;
    }
    pango_layout_set_attributes(result->layout, attrs);
    pango_attr_list_unref(attrs);
    // At most four colourings are kept per measured text, and the oldest makes way.
    if (measured->colourings.size() >= 4) measured->colourings.erase(measured->colourings.begin());
    measured->colourings.emplace_back(std::move(key), result);
    return result;
}

std::shared_ptr<const MeasuredText> TextMeasurer::measure(const TextRequest& request, std::optional<double> width,
                                                          std::optional<double> height) {
    return measure(*entry(request), width, height);
}

// The returned reference points into the entry's list, so it holds only until the next measuring
// of that entry, which may erase or move elements. Callers that keep the text must copy the
// pointer.
const std::shared_ptr<const MeasuredText>& TextMeasurer::measure(TextEntry& entry, std::optional<double> width,
                                                                 std::optional<double> height) {
    // Proposals are compared exactly, and an absent width or height matches just another absent
    // one.
    for (const auto& m : entry.measured)
        if (m.width == width && m.height == height) return m.text;
    if (entry.measured.size() > 16) entry.measured.erase(entry.measured.begin());
    const TextRequest& request = entry.request;
    // The lines there is room for: the line limit, and what the proposed height holds.
    std::optional<int> maxLines = request.lineLimit;
    std::shared_ptr<MeasuredText> result = layoutText(request, width, maxLines, 1.0);
    if (height && result->lines > 1 && result->size.height > *height + 1e-6) {
        const double lineHeight = result->size.height / result->lines;
        // Three lines of 60 points in all, offered 45, have a line height of 20 and room for 2. At
        // least one line stays, even when the height is less than a line.
        const int fit = std::max(1, int(std::floor((*height + 1e-6) / lineHeight)));
        // The height can tighten the line limit but not loosen it.
        if (!maxLines || fit < *maxLines) {
            maxLines = fit;
            result = layoutText(request, width, maxLines, 1.0);
        }
    }
    // minimumScaleFactor: shrink before truncating.
    if (request.minimumScaleFactor < 1.0 && width) {
        // The width without wrapping or a limit tells whether a single line would have to be cut;
        // for several lines the truncated flag decides.
        auto natural = layoutText(request, std::nullopt, std::nullopt, 1.0);
        const bool oneLine = maxLines && *maxLines == 1;
        if ((oneLine && natural->size.width > *width) || result->truncated) {
            // Scales go down in steps of 0.05: a minimum of 0.8 tries 0.95, 0.9, 0.85 and 0.8. The
            // slack keeps accumulated rounding error from skipping the last step.
            for (double s = 0.95; s >= request.minimumScaleFactor - 1e-9; s -= 0.05) {
                // A single line is tried without a width, since an ellipsized layout would seem to
                // fit at any scale.
                auto candidate = layoutText(request, oneLine ? std::nullopt : width, oneLine ? std::nullopt : maxLines, s);
                const bool fits = oneLine ? candidate->size.width <= *width : !pango_layout_is_ellipsized(candidate->layout);
                // Assigned before the check, so that when no scale fits, the smallest one tried
                // remains, truncated as needed.
                result = layoutText(request, width, maxLines, s);
                if (fits) break;
            }
        }
    }
    entry.measured.push_back(TextEntry::Measured{width, height, std::move(result)});
    return entry.measured.back().text;
}

}  // namespace platform::ui::layout
