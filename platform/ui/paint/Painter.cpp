/*
 * Turns a placed node tree into a flat list of drawing items and replays that list on a cairo
 * context, the caller's own or one over an image that is then encoded as PNG. Building walks the
 * tree from the root and then the departing nodes, samples running animations at one clock reading
 * and leaves out what lies outside the clip. Replaying takes the items strictly in order, so saves
 * and opacity groups have to be closed in the reverse order of their opening. Curved fills first
 * try a per-thread cache of coverage masks and fall back to an ordinary path. The shift of
 * animated ancestors and the depth of scale effects live in the painter during the walk and are
 * put back on the way out.
 */
#include "platform/ui/paint/Painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "platform/ui/paint/StyleResolver.h"
#include "platform/ui/paint/Symbols.h"

namespace platform::ui::paint {

using detail::Kind;
using detail::Mod;
using graph::Node;

namespace {

void setColor(cairo_t* cr, const RGBA& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// A rounded rectangle; continuous corners are drawn with flatter Bézier handles, which gives
// the smoother start of curvature the platform's continuous corners have.
void roundedRect(cairo_t* cr, const Rect& r, double radius, bool continuous) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Half the shorter side is the largest radius that fits: 15 on a 100 × 20 rectangle becomes
    // 10. A negative radius or side ends up as 0 and takes the plain rectangle below.
    radius = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    if (!continuous) {
        // Drops the current point, so that the first arc is not joined by a line to whatever the
        // path held before. The straight sides need no calls of their own: cairo_arc draws a line
        // from the current point to the start of its arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        return;
    }
    const double k = 0.64;  // handle length as a fraction of the radius (a circle is 0.552)
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + radius, y);
    cairo_line_to(cr, x + w - radius, y);
    // The handles end radius * (1 - k) short of the corner: with a radius of 10 the curve starts
    // 10 before the corner and its handles stop 3.6 before it. The other three corners mirror this
    // one, going clockwise.
    cairo_curve_to(cr, x + w - radius * (1 - k), y, x + w, y + radius * (1 - k), x + w, y + radius);
    cairo_line_to(cr, x + w, y + h - radius);
    cairo_curve_to(cr, x + w, y + h - radius * (1 - k), x + w - radius * (1 - k), y + h, x + w - radius, y + h);
    cairo_line_to(cr, x + radius, y + h);
    cairo_curve_to(cr, x + radius * (1 - k), y + h, x, y + h - radius * (1 - k), x, y + h - radius);
    cairo_line_to(cr, x, y + radius);
    cairo_curve_to(cr, x, y + radius * (1 - k), x + radius * (1 - k), y, x + radius, y);
    cairo_close_path(cr);
}

cairo_line_cap_t cap(LineCap c) {
    switch (c) {
    case LineCap::butt: return CAIRO_LINE_CAP_BUTT;
    case LineCap::round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::square: return CAIRO_LINE_CAP_SQUARE;
    }
    // Reached only by a value outside the enumerators; butt is also cairo's own default.
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t join(LineJoin j) {
    switch (j) {
    case LineJoin::miter: return CAIRO_LINE_JOIN_MITER;
    case LineJoin::round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel: return CAIRO_LINE_JOIN_BEVEL;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Scales the alpha and keeps the colour channels, so a colour that is already translucent gets
// fainter still: alpha 0.5 with a factor of 0.3 gives 0.15.
RGBA mix(const RGBA& c, double alphaFactor) { return RGBA{c.red, c.green, c.blue, c.alpha * alphaFactor}; }

// The styles whose background emitContent draws itself. The others show a press by fading the
// label instead.
bool bezel(ButtonStyle s) {
    return s == ButtonStyle::automatic || s == ButtonStyle::bordered || s == ButtonStyle::borderedProminent;
}

// Appends two subpaths, the rounded body and the arrow, to the current path. `at` is a coordinate
// in the same space as `r`, x for top and bottom and y for the sides, and is not clamped. The
// arrow reaches 13 units beyond `r`, so the drawing is larger than the rectangle passed in.
void bubblePath(cairo_t* cr, const Rect& r, Edge edge, double at) {
    // The bubble with a 26 × 13 arrow on `edge`, its tip at `at` along that edge.
    const double radius = 10, arrowW = 26, arrowH = 13;
    roundedRect(cr, r, radius, true);
    cairo_new_sub_path(cr);
    switch (edge) {
    case Edge::top:
        cairo_move_to(cr, at - arrowW / 2, r.minY() + 0.5);
        cairo_line_to(cr, at, r.minY() - arrowH);
        cairo_line_to(cr, at + arrowW / 2, r.minY() + 0.5);
        break;
    case Edge::bottom:
        cairo_move_to(cr, at - arrowW / 2, r.maxY() - 0.5);
        cairo_line_to(cr, at, r.maxY() + arrowH);
        cairo_line_to(cr, at + arrowW / 2, r.maxY() - 0.5);
        break;
    case Edge::leading:
        cairo_move_to(cr, r.minX() + 0.5, at - arrowW / 2);
        cairo_line_to(cr, r.minX() - arrowH, at);
        cairo_line_to(cr, r.minX() + 0.5, at + arrowW / 2);
        break;
    case Edge::trailing:
        cairo_move_to(cr, r.maxX() - 0.5, at - arrowW / 2);
        cairo_line_to(cr, r.maxX() + arrowH, at);
        cairo_line_to(cr, r.maxX() - 0.5, at + arrowW / 2);
        break;
    }
    cairo_close_path(cr);
}

}  // namespace

// Appends the outline to the current path without clearing it first, so a caller that wants this
// shape alone starts a new path. The shape's own inset is applied before the geometry is worked
// out, which makes radii and centres follow the inset rectangle.
void shapePath(cairo_t* cr, const Shape& shape, const Rect& in) {
    const Rect r = in.insetBy(shape.insetAmount(), shape.insetAmount());
    switch (shape.kind()) {
    case Shape::Kind::rectangle: cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height); break;
    case Shape::Kind::roundedRectangle:
    case Shape::Kind::containerRelative:
        roundedRect(cr, r, shape.cornerRadius(), shape.cornerStyle() == RoundedCornerStyle::continuous);
        break;
    // Half the shorter side turns the short ends into full semicircles: a 40 × 6 capsule gets a
    // radius of 3.
    case Shape::Kind::capsule: roundedRect(cr, r, std::min(r.size.width, r.size.height) / 2, false); break;
    case Shape::Kind::circle: {
        const double radius = std::min(r.size.width, r.size.height) / 2;
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.midX(), r.midY(), radius, 0, 2 * M_PI);
        cairo_close_path(cr);
        break;
    }
    case Shape::Kind::ellipse:
        // A zero scale would make the matrix singular and put the context into an error state,
        // after which cairo ignores further drawing. An ellipse without area adds nothing to the
        // path instead.
        if (r.size.width <= 0 || r.size.height <= 0) break;
        // Draws a unit circle under a stretched matrix. The restore brings back the matrix but
        // keeps the path, which is not part of cairo's saved state, so a later stroke has a pen of
        // even width.
        cairo_save(cr);
        cairo_translate(cr, r.midX(), r.midY());
        cairo_scale(cr, r.size.width / 2, r.size.height / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
        break;
    }
}

namespace {

// Filling a curved outline costs cairo's rasteriser tens of microseconds even at a badge's size,
// and a list fills the same few outlines every frame. An outline's coverage at a pixel size and
// sub-pixel phase never changes: it is kept as a mask and composited in the fill's colour, the
// same pixels for a tenth of the cost.
struct CoverageKey {
    Shape::Kind kind;
    double cornerRadius;
    RoundedCornerStyle style;
    double inset;
    double width, height;     // the rectangle, in user space
    double scaleX, scaleY;    // user space to pixels
    double deviceX, deviceY;  // the target's own scale
    double phaseX, phaseY;    // of the rectangle's origin, within its pixel
    // Tolerance and antialiasing change the rasterised edge, so a mask made under one setting must
    // not serve another.
    double tolerance;
    cairo_antialias_t antialias;
    // Compares the doubles exactly: two outlines that differ by a sliver of phase get separate
    // masks, which costs memory but keeps the pixels right. A new field takes part in this by
    // itself, but has to be added to the hash by hand.
    bool operator==(const CoverageKey&) const = default;
};

// Mixes the fields one after the other, multiplying after each xor, so the order of the numbers
// counts and a 20 × 10 outline normally hashes apart from a 10 × 20 one. Equality still decides; a
// collision only costs time.
struct CoverageKeyHash {
    std::size_t operator()(const CoverageKey& k) const {
        std::size_t h = std::size_t(k.kind) * 0x9e3779b97f4a7c15ULL ^ std::size_t(k.style) ^
                        (std::size_t(k.antialias) << 8);
        for (double d : {k.cornerRadius, k.inset, k.width, k.height, k.scaleX, k.scaleY, k.deviceX,
                         k.deviceY, k.phaseX, k.phaseY, k.tolerance})
            h = (h ^ std::hash<double>{}(d)) * 0x100000001b3ULL;
        return h;
    }
};

// Counts the fills served from a mask on this thread, whether the mask was found or just made.
// Fills that fell back to a path are not counted.
thread_local std::size_t coverageFillCount = 0;

// Owns one reference to each surface in the map and gives it up in clear(). Copying is deleted
// because two copies would destroy the same surfaces.
class CoverageCache {
  public:
    static constexpr double maxPixels = 256;  // a side; larger outlines are filled directly

    CoverageCache() = default;
    CoverageCache(const CoverageCache&) = delete;
    CoverageCache& operator=(const CoverageCache&) = delete;
    ~CoverageCache() { clear(); }

    // The outline's coverage, its pixels one to one with the target's; nil if cairo failed.
    cairo_surface_t* mask(const CoverageKey& key, const Shape& shape) {
        // The surface handed out stays the cache's own. A later miss on a full map destroys it, so
        // the caller uses it before asking for another mask.
        if (auto it = masks_.find(key); it != masks_.end()) return it->second;
        // A screen's worth of outlines is a few dozen: when they no longer fit, start again.
        if (masks_.size() >= 64) clear();
        // Room for the phase, the scaled width and one spare column: a phase of 0.25 and a width
        // of 20 at scale 2 give ceil(40.25) + 1 = 42 pixels. The phase is below 1 and the width at
        // most maxPixels, so the result stays small.
        const int w = int(std::ceil(key.phaseX + key.width * key.scaleX)) + 1;
        const int h = int(std::ceil(key.phaseY + key.height * key.scaleY)) + 1;
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mc = cairo_create(made);
        // The phase is measured in pixels, so the translation has to come before the scale; the
        // other way round it would be multiplied by the scale.
        cairo_translate(mc, key.phaseX, key.phaseY);
        cairo_scale(mc, key.scaleX, key.scaleY);
        cairo_set_tolerance(mc, key.tolerance);
        cairo_set_antialias(mc, key.antialias);
        shapePath(mc, shape, Rect{{0, 0}, {key.width, key.height}});
        cairo_fill(mc);
        // Read before the context is destroyed, since its status goes with it.
        const bool ok = cairo_status(mc) == CAIRO_STATUS_SUCCESS &&
                        cairo_surface_status(made) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(mc);
        // A failed mask is not stored, so the next request for the same key tries again, and the
        // caller fills by path meanwhile.
        if (!ok) {
            cairo_surface_destroy(made);
            return nullptr;
        }
        cairo_surface_flush(made);
        // Set only after drawing, because the matrix above already counts in raw pixels. From here
        // on a 42 pixel mask at a device scale of 2 measures 21 units, which puts its pixels one
        // to one on a target of the same scale.
        cairo_surface_set_device_scale(made, key.deviceX, key.deviceY);
        masks_.emplace(key, made);
        return made;
    }

  private:
    void clear() {
        for (auto& [key, mask] : masks_) cairo_surface_destroy(mask);
        masks_.clear();
    }
    std::unordered_map<CoverageKey, cairo_surface_t*, CoverageKeyHash> masks_;
};

// Fills a curved outline from its cached coverage where the mask lands exactly on the target's
// pixels (no rotation, no other operator or fill rule); false: fill it the ordinary way.
bool fillFromCoverage(cairo_t* cr, const Shape& shape, const Rect& rect) {
    if (shape.kind() == Shape::Kind::rectangle) return false;  // cairo's own fast path
    // The source colour must already be set when this is called; the mask only says where it goes.
    // Returning false leaves the path and the state of the context as they were.
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        cairo_get_fill_rule(cr) != CAIRO_FILL_RULE_WINDING)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Shear and rotation show up in xy and yx. The negated comparisons turn away mirrored and zero
    // scales, and NaN as well, for which every comparison with > is false.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    // Between beginOpacity and endOpacity the pixels go to the group's surface, which can have a
    // device offset of its own, so that surface is asked and not the context's original target.
    cairo_surface_t* target = cairo_get_group_target(cr);
    // Pixels only: a vector target keeps its outlines.
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double dsx = 1, dsy = 1, dox = 0, doy = 0;
    cairo_surface_get_device_scale(target, &dsx, &dsy);
    cairo_surface_get_device_offset(target, &dox, &doy);
    if (!(dsx > 0) || !(dsy > 0)) return false;
    const double sx = m.xx * dsx, sy = m.yy * dsy;
    // The rectangle's origin in target pixels: x = 10.25 with an untranslated unit matrix and a
    // device scale of 2 gives 20.5, which is split below into pixel 20 and phase 0.5.
    const double px = (m.xx * rect.origin.x + m.x0) * dsx + dox;
    const double py = (m.yy * rect.origin.y + m.y0) * dsy + doy;
    const double pw = rect.size.width * sx, ph = rect.size.height * sy;
    // The size test is phrased as what must hold, then negated, so that a NaN size is rejected
    // too. Empty outlines also leave here.
    if (!(pw > 0 && ph > 0 && pw <= CoverageCache::maxPixels && ph <= CoverageCache::maxPixels) ||
        !std::isfinite(px) || !std::isfinite(py) || std::abs(px) > 1e7 || std::abs(py) > 1e7)
        return false;
    const double ix = std::floor(px), iy = std::floor(py);
    // The mask's place under an identity matrix; only where it maps exactly onto a pixel.
    const double ux = (ix - dox) / dsx, uy = (iy - doy) / dsy;
    // Dividing by the scale and multiplying back can miss the whole number by a rounding error.
    // cairo would then resample the mask and blur its edges, so such a fill goes by path.
    if (ux * dsx + dox != ix || uy * dsy + doy != iy) return false;
    const CoverageKey key{shape.kind(), shape.cornerRadius(), shape.cornerStyle(), shape.insetAmount(),
                          rect.size.width, rect.size.height, sx, sy, dsx, dsy, px - ix, py - iy,
                          cairo_get_tolerance(cr), cairo_get_antialias(cr)};
    // One cache per thread, so no lock is needed. Its destructor releases the masks when the
    // thread ends.
    thread_local CoverageCache cache;
    cairo_surface_t* mask = cache.mask(key, shape);
    if (!mask) return false;
    ++coverageFillCount;
    cairo_save(cr);
    // ux and uy are in device units, so the user matrix must be out of the way; the target's
    // device scale and offset still apply. The current clip stays in force, and the restore brings
    // the matrix back for the items that follow.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, ux, uy);
    cairo_restore(cr);
    return true;
}

}  // namespace

// The running total for the calling thread; it is not reset here.
std::size_t coverageFills() {
    return coverageFillCount;
}

// Replays the items in order. A translate, scale or clip lasts until the restore that closes the
// save around it, so a list whose saves and groups do not pair up would disturb the items after
// them.
void DisplayList::paint(cairo_t* cr) const {
    for (const DisplayItem& item : items) {
        switch (item.op) {
        case DisplayItem::Op::save: cairo_save(cr); break;
        case DisplayItem::Op::restore: cairo_restore(cr); break;
        // Narrows the clip in force, since cairo intersects the new path with it, and uses up the
        // path. Only a restore widens it again.
        case DisplayItem::Op::clip:
            if (item.shape)
                shapePath(cr, *item.shape, item.rect);
            else
                cairo_rectangle(cr, item.rect.origin.x, item.rect.origin.y, item.rect.size.width, item.rect.size.height);
            cairo_clip(cr);
            break;
        // Draws what follows into a separate surface, which endOpacity lays down once with the
        // alpha. Two overlapping opaque children at 0.5 therefore show 0.5 where they overlap, not
        // the 0.75 that fading each by itself would give.
        case DisplayItem::Op::beginOpacity: cairo_push_group(cr); break;
        case DisplayItem::Op::endOpacity:
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, item.opacity);
            break;
        case DisplayItem::Op::translate: cairo_translate(cr, item.rect.origin.x, item.rect.origin.y); break;
        case DisplayItem::Op::scale:
            // The rect is used as two pairs: its origin is the anchor and its size the two
            // factors. With the anchor at 50 and a factor of 2, a point at 60 lands on 70 while 50
            // stays in place.
            cairo_translate(cr, item.rect.origin.x, item.rect.origin.y);
            // A factor of 0 would make the matrix singular and stop the context from drawing
            // anything more, so a tiny scale stands in and the content shrinks out of sight.
            cairo_scale(cr, item.rect.size.width == 0 ? 1e-6 : item.rect.size.width,
                        item.rect.size.height == 0 ? 1e-6 : item.rect.size.height);
            cairo_translate(cr, -item.rect.origin.x, -item.rect.origin.y);
            break;
        case DisplayItem::Op::fill:
            cairo_new_path(cr);
            // Has to come before fillFromCoverage, which paints with the current source. If that
            // succeeds, the path is still empty and there is nothing left to fill; an item without
            // a shape also fills nothing.
            setColor(cr, item.color);
            if (item.shape && fillFromCoverage(cr, *item.shape, item.rect)) break;
            if (item.shape) shapePath(cr, *item.shape, item.rect);
            cairo_fill(cr);
            break;
        case DisplayItem::Op::stroke: {
            cairo_new_path(cr);
            if (item.shape) {
                shapePath(cr, *item.shape, item.rect);
            } else {  // a line from the origin along the size
                cairo_move_to(cr, item.rect.origin.x, item.rect.origin.y);
                cairo_rel_line_to(cr, item.rect.size.width, item.rect.size.height);
            }
            setColor(cr, item.color);
            cairo_set_line_width(cr, item.stroke.lineWidth);
            cairo_set_line_cap(cr, cap(item.stroke.lineCap));
            cairo_set_line_join(cr, join(item.stroke.lineJoin));
            cairo_set_miter_limit(cr, item.stroke.miterLimit);
            // A negative dash length would put the context into an error state, so a pattern that
            // contains one is drawn as a solid line. An empty pattern is solid too.
            bool usable = !item.stroke.dash.empty();
            for (double d : item.stroke.dash) usable = usable && d >= 0;
            if (usable)
                cairo_set_dash(cr, item.stroke.dash.data(), int(item.stroke.dash.size()), item.stroke.dashPhase);
            else
                cairo_set_dash(cr, nullptr, 0, 0);
            cairo_stroke(cr);
            // The dash is part of the graphics state, and the bubble's border below strokes
            // without setting one, so a pattern left behind would show up there.
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
        }
        case DisplayItem::Op::text:
            if (!item.text || !item.text->layout) break;
            // Only the rectangle's origin counts: it is the top left corner of the layout. The
            // size neither clips nor wraps the text.
            cairo_move_to(cr, item.rect.origin.x, item.rect.origin.y);
            setColor(cr, item.color);
            pango_cairo_show_layout(cr, item.text->layout);
            break;
        case DisplayItem::Op::symbol: drawSymbol(cr, item.symbol, item.rect, item.color); break;
        case DisplayItem::Op::image: {
            if (!item.image || !item.image->surface) break;
            const double iw = cairo_image_surface_get_width(item.image->surface);
            const double ih = cairo_image_surface_get_height(item.image->surface);
            // Leaves before the save below, which keeps saves and restores paired, and before a
            // division by zero or a zero scale.
            if (iw <= 0 || ih <= 0 || item.rect.size.width <= 0 || item.rect.size.height <= 0) break;
            cairo_save(cr);
            cairo_translate(cr, item.rect.origin.x, item.rect.origin.y);
            // From here one unit is one image pixel: a 64 pixel wide image in a 32 unit frame is
            // scaled by 0.5.
            cairo_scale(cr, item.rect.size.width / iw, item.rect.size.height / ih);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(item.image->surface);
            cairo_pattern_set_filter(pattern, item.interpolation == ImageInterpolation::none ? CAIRO_FILTER_NEAREST
                                                                                             : CAIRO_FILTER_GOOD);
            // Repeats the border pixels beyond the image, so that filtering a scaled image does
            // not mix its edge with transparent pixels.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            if (item.templateImage) {
                setColor(cr, item.color);
                cairo_mask(cr, pattern);
            } else {
                cairo_set_source(cr, pattern);
                // Measured in image pixels because of the scale above, so it covers exactly the
                // item's rectangle.
                cairo_rectangle(cr, 0, 0, iw, ih);
                cairo_fill(cr);
            }
            // Gives up only the reference taken at creation; the context holds its own while the
            // pattern is its source.
            cairo_pattern_destroy(pattern);
            cairo_restore(cr);
            break;
        }
        // For this item `opacity` is not an alpha: it carries the position of the arrow's tip
        // along `edge`. Both calls to bubblePath need the same arguments, or the fill would not
        // line up with the border.
        case DisplayItem::Op::arrowBubble:
            cairo_new_path(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            // The outline of both parts, then the fill over its inner half: what is left is
            // the outline of their union, without the arrow's base across the bubble.
            bubblePath(cr, item.rect, item.edge, item.opacity);
            setColor(cr, item.borderColor);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            bubblePath(cr, item.rect, item.edge, item.opacity);
            setColor(cr, item.color);
            cairo_fill(cr);
            break;
        }
    }
}

// Gives the colour to draw at now_ and keeps the node's colour track up to date. A change is found
// by comparing the target with the one stored at the last call, so a node should ask for one
// target per build; two different ones would look like a change every time.
RGBA Painter::presentedColor(Node& node, const RGBA& target) {
    // On the first call there is no last colour, so a new node appears in its colour at once and
    // does not fade in from another.
    const bool changed = node.lastColor && !(*node.lastColor == target);
    if (changed && node.hasUpdateAnimation) {
        const RGBA& last = *node.lastColor;
        std::array<double, 4> from{last.red, last.green, last.blue, last.alpha};
        // A change in the middle of an animation starts from the colour on screen now. Starting
        // from the old target would make it jump.
        if (const graph::Track* running = node.runningTrack(&graph::Tracks::color, now_)) from = running->at(now_);
        node.trackState().color = graph::Track{from, {target.red, target.green, target.blue, target.alpha}, now_, *node.updateAnimationValue};
        graph_.noteAnimating(node);
    } else if (changed && node.tracks) {
        // Changed without an animation: a track still running toward the old target is dropped, so
        // the new colour shows immediately.
        node.tracks->color.reset();
    }
    // Stores the target and not the interpolated colour; otherwise the next build would take the
    // animation's own progress for another change.
    node.lastColor = target;
    if (const graph::Track* running = node.runningTrack(&graph::Tracks::color, now_)) {
        const auto v = running->at(now_);
        return RGBA{v[0], v[1], v[2], v[3]};
    }
    return target;
}

DisplayList Painter::build(Rect viewport) {
    // Read once for the whole build, so that parents and children sample their tracks at the same
    // instant and move together.
    now_ = graph_.clock().now();
    DisplayList list;
    emit(graph_.root(), list, viewport);
    // Nodes on their way out are no longer reached from the root. They come after it in the list
    // and so are drawn on top.
    for (auto& gone : graph_.departing()) emit(*gone, list, viewport);
    return list;
}

// Emits one node and its subtree: works out the shift and fade of running animations, culls, then
// wraps the content in the items these need. `clip` is in the coordinates the node's frame is in.
// What is opened here is closed here, and the early returns come before anything is pushed.
void Painter::emit(Node& node, DisplayList& list, const Rect& clip) {
    if (!node.placed) return;
    // Frames animate by drawing the subtree shifted (and leaves resized) toward the new frame.
    Rect frame = node.frame;
    bool moved = false;
    double fade = 1;
    Point shift{0, 0};
    const Point inherited = framesShift_;
    if (const graph::Track* running = node.runningTrack(&graph::Tracks::frame, now_)) {
        const auto v = running->at(now_);
        const Point own{v[0] - frame.origin.x, v[1] - frame.origin.y};
        // The enclosing translate already carries the ancestors' shift, so only the difference is
        // added. Under a parent drawn at -20, a child whose own track says -20 gets 0, and one at
        // -30 gets -10. A child without a track simply rides along.
        shift = {own.x - inherited.x, own.y - inherited.y};
        framesShift_ = own;
        moved = true;
        list.animating = true;
    }
    // Puts framesShift_ back on each way out, including the return for culled nodes, so that the
    // next sibling starts from the parent's shift and not from this node's.
    struct RestoreShift {
        Point& shift;
        Point saved;
        ~RestoreShift() { shift = saved; }
    } restoreShift{framesShift_, inherited};
    if (const graph::Track* running = node.runningTrack(&graph::Tracks::transition, now_)) {
        const double p = running->at(now_)[0];
        const detail::TransitionModifier* t = nullptr;
        // Follows the chain of modifiers through their first children until a node that is not a
        // modifier. The loop does not stop at a match, so the innermost transition wins; without
        // one, opacity is used.
        for (const Node* n = &node; n && n->modifier(); n = n->children.empty() ? nullptr : n->children.front().get())
            if (n->modifier()->mod == Mod::transition) t = &n->modifier()->as<detail::TransitionModifier>();
        const AnyTransition transition = t ? t->transition : AnyTransition::opacity;
        if (transition.fades() || (!transition.moveEdge() && !transition.scales())) fade = p;
        if (const auto edge = transition.moveEdge()) {
            // The progress runs from 0, away, to 1, in place, and q is the part of the way still
            // to go. At p = 0.25 a 40 high node entering from the top is drawn 30 above its frame.
            const double q = 1 - p;
            switch (*edge) {
            case Edge::top: shift.y -= q * frame.size.height; break;
            case Edge::bottom: shift.y += q * frame.size.height; break;
            case Edge::leading: shift.x -= q * frame.size.width; break;
            case Edge::trailing: shift.x += q * frame.size.width; break;
            }
            moved = true;
        }
        list.animating = true;
    } else if (node.departing) {
        // Its transition has run out, or it never had one, so there is nothing left to show.
        return;
    }
    // Where the node is drawn at this moment, which is what culling has to test; its frame is
    // already the final one. A node with no width or height is not culled, since its children may
    // still have an extent.
    const Rect visible{{frame.origin.x + shift.x, frame.origin.y + shift.y}, frame.size};
    // Culling: what lies wholly outside the clip is not drawn. Text may overhang its frame a
    // little (italics, emoji), so it is kept within a margin; below a scale effect nothing is
    // culled, as the frames there are not where the drawing ends up.
    if (cullDepth_ == 0 && visible.size.width > 0 && visible.size.height > 0) {
        const Rect reach = node.kind() == Kind::text ? visible.insetBy(-8, -8) : visible;
        // Leaves out the whole subtree, including children that reach beyond this node's frame.
        if (!reach.intersects(clip)) return;
    }
    // A group needs a surface of its own, so a node at full strength goes without.
    const bool grouped = fade < 1;
    if (moved || grouped) list.items.push_back({DisplayItem::Op::save});
    if (moved) list.items.push_back({.op = DisplayItem::Op::translate, .rect = Rect{shift, {}}});
    if (grouped) list.items.push_back({DisplayItem::Op::beginOpacity});
    // Inside the translate the coordinates have moved by `shift`, so the clip moves the opposite
    // way: a clip starting at 0 under a shift of 30 starts at -30 for the children.
    const Rect innerClip{{clip.origin.x - shift.x, clip.origin.y - shift.y}, clip.size};
    emitContent(node, list, innerClip);
    if (grouped) list.items.push_back({.op = DisplayItem::Op::endOpacity, .opacity = fade});
    if (moved || grouped) list.items.push_back({DisplayItem::Op::restore});
}

// Emits what the node itself draws, in the coordinates of its frame, and recurses into its
// children. Leaf kinds finish in the first switch; modifiers leave it by break and are handled in
// the second, which expects node.modifier() to be set.
void Painter::emitContent(Node& node, DisplayList& list, const Rect& clip) {
    node.settleShift();  // what is drawn below it needs its frames
    const EnvironmentValues& e = *node.env;
    const Rect& f = node.frame;
    auto children = [&](std::size_t from = 0) {
        for (std::size_t i = from; i < node.children.size(); ++i) emit(*node.children[i], list, clip);
    };
    switch (node.kind()) {
    case Kind::empty:
    case Kind::spacer: return;
    case Kind::text: {
        DisplayItem item{.op = DisplayItem::Op::text, .rect = f, .node = &node};
        item.text = layout_.paintedText(node, node.placedProposal());
        // The highlight covers the whole frame whatever the range, and is pushed before the text
        // so that it lies beneath it.
        if (node.editing() && node.editing()->caret != node.editing()->anchor)  // selected for copying
            list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = Rectangle(),
                                  .color = mix(systemColorValue(SystemColor::accent, e.colorScheme), 0.3)});
        item.color = presentedColor(node, foregroundColor(e));
        list.items.push_back(std::move(item));
        return;
    }
    case Kind::image: {
        const Image& image = node.as<detail::ImageDesc>().image;
        // Asked for even when the image turns out to keep its own colours, which keeps the stored
        // colour current for later builds.
        const RGBA fg = presentedColor(node, foregroundColor(e));
        if (const auto* s = image.systemSymbol()) {
            list.items.push_back({.op = DisplayItem::Op::symbol, .rect = f, .color = fg, .symbol = s->name, .node = &node});
            return;
        }
        std::shared_ptr<const LoadedImage> loaded;
        if (const auto* b = image.bitmapImage()) loaded = ImageCache::forThread().bitmap(*b);
        if (const auto* a = image.asset()) loaded = ImageCache::forThread().asset(*a);
        // An image that could not be had draws nothing; its frame stays empty.
        if (!loaded) return;
        // A rendering mode set on the view wins over the image's own flag. The accented widget
        // mode below overrules both and tints the image in any case.
        const bool isTemplate = image.renderingModeValue() ? *image.renderingModeValue() == ImageRenderingMode::template_
                                                           : loaded->isTemplate;
        DisplayItem item{.op = DisplayItem::Op::image, .rect = f, .color = fg, .node = &node};
        item.image = loaded;
        item.templateImage = isTemplate || e.widgetRenderingMode == WidgetRenderingMode::accented;
        item.interpolation = image.interpolationQuality();
        list.items.push_back(std::move(item));
        return;
    }
    case Kind::shape: {
        const auto& d = node.as<detail::ShapeDesc>();
        DisplayItem item{.rect = f, .shape = d.shape, .node = &node};
        item.color = presentedColor(node, resolveStyle(d.style, e));
        if (d.mode == detail::ShapeDesc::Mode::fill) {
            item.op = DisplayItem::Op::fill;
        } else {
            item.op = DisplayItem::Op::stroke;
            item.stroke = d.strokeStyle;
            // A plain stroke straddles the frame's outline, so a 4 wide line reaches 2 outside it.
            // Insetting the shape by half the width puts the outer edge of the line on the frame.
            if (d.mode == detail::ShapeDesc::Mode::strokeBorder)
                item.shape = d.shape.inset(d.strokeStyle.lineWidth / 2);
        }
        list.items.push_back(std::move(item));
        return;
    }
    case Kind::color: {
        const RGBA c = presentedColor(node, node.as<detail::ColorDesc>().color.resolve(e.colorScheme));
        list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = Rectangle(), .color = c, .node = &node});
        return;
    }
    case Kind::divider: {
        const RGBA c = systemColorValue(SystemColor::separator, e.colorScheme);
        list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = Rectangle(), .color = c, .node = &node});
        return;
    }
    case Kind::progress: {
        const auto& d = node.as<detail::ProgressDesc>();
        // A round indicator needs an exactly square frame; a circular style in any other frame
        // falls through to the bar. The automatic style is round only without a value.
        const bool circular = f.size.width == f.size.height && (e.progressViewStyle == ProgressViewStyle::circular ||
                                                                (e.progressViewStyle == ProgressViewStyle::automatic && !d.value));
        // The empty colour is just a filler: the uses below test e.tint again before they take it.
        const RGBA tint = e.tint ? e.tint->resolve(e.colorScheme) : RGBA{};
        if (circular && !d.value) {
            // Twelve spokes, the brightest turning once a second.
            const RGBA base = e.tint ? tint : foregroundColor(e);
            // Twelve steps a second: at 2.3 seconds floor(27.6) is 27, which makes spoke 3 the
            // brightest.
            const int phase = int(std::floor(now_ * 12)) % 12;
            const double cx = f.midX(), cy = f.midY(), r = f.size.width / 2;
            for (int i = 0; i < 12; ++i) {
                // Spokes are 30 degrees apart, the first pointing up. As y grows downward, rising
                // angles go clockwise.
                const double angle = i * M_PI / 6 - M_PI / 2;
                const double inner = r * 0.45, outer = r * 0.95, w = std::max(1.0, r * 0.16);
                // How many steps ago the head passed this spoke. With the head at 3, spoke 3 has
                // age 0 and full strength, spoke 2 age 1 and a factor of 0.9375, and spoke 4 age
                // 11 and 0.3125. Adding 12 keeps the remainder from going negative.
                const int age = (phase - i + 12) % 12;
                // A spoke is a round-capped line from `inner` to `outer` along its angle.
                list.items.push_back({.op = DisplayItem::Op::save});
                DisplayItem spoke{.op = DisplayItem::Op::stroke};
                // A stroke item without a shape is a line, whose rect holds the start point and
                // the signed step to the end, so the size can be negative.
                spoke.rect = Rect{{cx + std::cos(angle) * inner, cy + std::sin(angle) * inner},
                                  {std::cos(angle) * (outer - inner), std::sin(angle) * (outer - inner)}};
                spoke.color = mix(base, 0.25 + 0.75 * (1.0 - age / 12.0));
                spoke.stroke = StrokeStyle{.lineWidth = w, .lineCap = LineCap::round};
                list.items.push_back(std::move(spoke));
                list.items.push_back({.op = DisplayItem::Op::restore});
            }
            list.animating = true;
            return;
        }
        if (circular) {
            // A ring track with the done part drawn over it clockwise from the top, as a
            // dashed stroke whose one dash is the fraction of the circumference.
            const double fraction = d.total > 0 ? std::clamp(*d.value / d.total, 0.0, 1.0) : 0;
            // The 3 wide stroke reaches 1.5 beyond this circle, so the inset of 2 leaves half a
            // unit inside the frame.
            const Rect ring = f.insetBy(2, 2);
            const double circumference = M_PI * std::min(ring.size.width, ring.size.height);
            list.items.push_back({.op = DisplayItem::Op::stroke, .rect = ring, .shape = Circle(),
                                  .color = systemColorValue(SystemColor::quaternary, e.colorScheme),
                                  .stroke = StrokeStyle{.lineWidth = 3}});
            if (fraction > 0) {
                // cairo's circle starts at three o'clock; the phase moves the dash to twelve.
                list.items.push_back({.op = DisplayItem::Op::stroke, .rect = ring, .shape = Circle(),
                                      .color = e.tint ? tint : systemColorValue(SystemColor::accent, e.colorScheme),
                                      .stroke = StrokeStyle{.lineWidth = 3,
                                                            .dash = {circumference * fraction, circumference},
                                                            .dashPhase = circumference * 0.25}});
            }
            return;
        }
        // The bar: a thin rounded track across the width, filled to the fraction.
        const double barHeight = f.size.height >= 20 ? 6 : 4;
        const Rect track{{f.origin.x, f.midY() - barHeight / 2}, {f.size.width, barHeight}};
        list.items.push_back({.op = DisplayItem::Op::fill, .rect = track, .shape = Capsule(),
                              .color = systemColorValue(SystemColor::quaternary, e.colorScheme)});
        const double fraction = d.value && d.total > 0 ? std::clamp(*d.value / d.total, 0.0, 1.0) : 0.3;
        Rect bar = track;
        bar.size.width = track.size.width * fraction;
        if (!d.value) {
            // The segment is 0.3 of the width and travels 1.3 widths in 1.25 seconds. On a 100
            // wide track it goes from -30, just out of sight on the left, through 35 at half time
            // to 100, just past the right end, so the jump back is not seen.
            bar.origin.x = f.origin.x + std::fmod(now_ * 0.8, 1.0) * (f.size.width * 1.3) - f.size.width * 0.3;
            list.animating = true;
        }
        list.items.push_back({.op = DisplayItem::Op::save});
        // Hides the parts of the moving segment beyond the track, and keeps a very short bar from
        // poking out of the track's rounded end.
        list.items.push_back({.op = DisplayItem::Op::clip, .rect = track, .shape = Capsule()});
        list.items.push_back({.op = DisplayItem::Op::fill, .rect = bar, .shape = Capsule(),
                              .color = e.tint ? tint : systemColorValue(SystemColor::accent, e.colorScheme)});
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    case Kind::textField: {
        const auto& d = node.as<detail::TextFieldDesc>();
        const bool dark = e.colorScheme == ColorScheme::dark;
        const double inset = 6;
        if (e.textFieldStyle != TextFieldStyle::plain) {
            const Shape bezelShape = e.textFieldStyle == TextFieldStyle::squareBorder ? Rectangle() : RoundedRectangle(5);
            list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = bezelShape,
                                  .color = systemColorValue(SystemColor::textBackground, e.colorScheme)});
            // Insetting by half the line's width keeps the hairline within the frame.
            list.items.push_back({.op = DisplayItem::Op::stroke, .rect = f.insetBy(0.25, 0.25), .shape = bezelShape,
                                  .color = dark ? RGBA{1, 1, 1, 0.2} : RGBA{0, 0, 0, 0.22},
                                  .stroke = StrokeStyle{.lineWidth = 0.5}});
            // A 3 wide line centred 1.5 outside the frame: the focus ring starts at the frame's
            // edge and lies wholly outside it. The plain style gets neither bezel nor ring.
            if (node.editing())
                list.items.push_back({.op = DisplayItem::Op::stroke, .rect = f.insetBy(-1.5, -1.5), .shape = RoundedRectangle(6.5),
                                      .color = systemColorValue(SystemColor::keyboardFocusIndicator, e.colorScheme),
                                      .stroke = StrokeStyle{.lineWidth = 3}});
        }
        std::string value = d.text.get();
        std::size_t preeditStart = 0, preeditLength = 0;
        if (node.editing() && !node.editing()->preedit.empty()) {
            // Text still being composed is inserted at the caret in this local copy for display
            // only; the bound text is untouched. The caret is clamped because the bound text may
            // have become shorter since it was set, and insert throws beyond the end.
            preeditStart = std::min(node.editing()->caret, value.size());
            preeditLength = node.editing()->preedit.size();
            value.insert(preeditStart, node.editing()->preedit);
        }
        layout::TextRequest r;
        // The layout then holds the placeholder, but `value` stays empty. The selection, colour
        // and caret code below relies on that to tell the two apart.
        r.runs.push_back(layout::ResolvedRun{value.empty() ? d.placeholder : value, Font::system(controlFontSize(e.controlSize))});
        r.lineLimit = 1;
        r.pixel = 1.0 / e.displayScale;
        // Measured without a width or height limit, so long text runs past the field and is cut by
        // the clip below.
        const auto measured = layout::TextMeasurer::forThread().measure(r, std::nullopt, std::nullopt);
        const Rect textRect{{f.origin.x + inset, f.midY() - measured->size.height / 2}, measured->size};
        list.items.push_back({.op = DisplayItem::Op::save});
        // One unit wider on each side than the text inset: the text starts 6 in and the clip 5 in,
        // which leaves a margin at the first glyph.
        list.items.push_back({.op = DisplayItem::Op::clip, .rect = f.insetBy(inset - 1, 0)});
        if (node.editing() && !value.empty() && node.editing()->anchor != node.editing()->caret) {
            PangoRectangle a, b;
            // Pango takes byte indices and answers in units of 1 / PANGO_SCALE, hence the
            // divisions below.
            pango_layout_index_to_pos(measured->layout, int(std::min(node.editing()->anchor, value.size())), &a);
            pango_layout_index_to_pos(measured->layout, int(std::min(node.editing()->caret, value.size())), &b);
            // The caret may lie on either side of the anchor, so the ends are put in order to keep
            // the width from going negative.
            const double x0 = std::min(a.x, b.x) / double(PANGO_SCALE), x1 = std::max(a.x, b.x) / double(PANGO_SCALE);
            list.items.push_back({.op = DisplayItem::Op::fill,
                                  .rect = Rect{{textRect.origin.x + x0, textRect.origin.y}, {x1 - x0, textRect.size.height}},
                                  .shape = Rectangle(),
                                  .color = mix(systemColorValue(SystemColor::accent, e.colorScheme), 0.3)});
        }
        DisplayItem text{.op = DisplayItem::Op::text, .rect = textRect, .node = &node};
        text.text = measured;
        text.color = value.empty() ? systemColorValue(SystemColor::tertiary, e.colorScheme) : foregroundColor(e);
        list.items.push_back(std::move(text));
        // Underlines the composed text with a one unit bar along the bottom of the line.
        if (preeditLength > 0) {
            PangoRectangle a, b;
            pango_layout_index_to_pos(measured->layout, int(preeditStart), &a);
            pango_layout_index_to_pos(measured->layout, int(preeditStart + preeditLength), &b);
            list.items.push_back({.op = DisplayItem::Op::fill,
                                  .rect = Rect{{textRect.origin.x + a.x / double(PANGO_SCALE), textRect.maxY() - 1},
                                               {(b.x - a.x) / double(PANGO_SCALE), 1}},
                                  .shape = Rectangle(),
                                  .color = foregroundColor(e)});
        }
        if (node.editing()) {
            PangoRectangle pos{};
            // The caret stands behind the composed text: at 3 with 2 bytes being composed it is
            // drawn at 5.
            const std::size_t caret = std::min(node.editing()->caret + preeditLength, value.size());
            if (!value.empty()) pango_layout_index_to_pos(measured->layout, int(caret), &pos);
            // With an empty value the layout is the placeholder's, whose positions mean nothing
            // here, so the caret stands at the start.
            const double x = value.empty() ? 0 : pos.x / double(PANGO_SCALE);
            list.items.push_back({.op = DisplayItem::Op::fill,
                                  .rect = Rect{{textRect.origin.x + x, textRect.origin.y}, {1, textRect.size.height}},
                                  .shape = Rectangle(),
                                  .color = foregroundColor(e)});
        }
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    case Kind::button: {
        const ButtonStyle style = e.buttonStyle;
        double alpha = 1;
        if (!e.isEnabled) alpha = 0.5;
        // Styles without a bezel show the press by fading; the bezelled ones change their fill
        // below. A plain button both disabled and pressed ends up at 0.5 * 0.75 = 0.375.
        if (node.pressed && (style == ButtonStyle::plain || style == ButtonStyle::borderless)) alpha *= 0.75;
        const bool group = alpha < 1;
        // Opened before the bezel and closed after the children, so that background and label fade
        // as one picture.
        if (group) list.items.push_back({DisplayItem::Op::beginOpacity});
        if (bezel(style)) {
            const double radius = f.size.height > 24 ? 7 : 5;
            const bool dark = e.colorScheme == ColorScheme::dark;
            if (style == ButtonStyle::borderedProminent) {
                RGBA fill = tintColor(e);
                // Darkens the channels by 15 percent and leaves the alpha alone, so that a press
                // does not let the background through.
                if (node.pressed) fill = RGBA{fill.red * 0.85, fill.green * 0.85, fill.blue * 0.85, fill.alpha};
                list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = RoundedRectangle(radius, RoundedCornerStyle::continuous),
                                      .color = fill});
            } else {
                RGBA fill = dark ? RGBA{1, 1, 1, 0.25} : RGBA{1, 1, 1, 1};
                if (node.pressed) fill = dark ? RGBA{1, 1, 1, 0.35} : RGBA{0.9, 0.9, 0.9, 1};
                list.items.push_back({.op = DisplayItem::Op::fill, .rect = f, .shape = RoundedRectangle(radius, RoundedCornerStyle::continuous),
                                      .color = fill});
                list.items.push_back({.op = DisplayItem::Op::stroke, .rect = f.insetBy(0.25, 0.25),
                                      .shape = RoundedRectangle(radius, RoundedCornerStyle::continuous),
                                      .color = dark ? RGBA{1, 1, 1, 0.1} : RGBA{0, 0, 0, 0.15},
                                      .stroke = StrokeStyle{.lineWidth = 0.5}});
            }
        }
        children();
        if (group) list.items.push_back({.op = DisplayItem::Op::endOpacity, .opacity = alpha});
        return;
    }
    case Kind::scroll: {
        list.items.push_back({.op = DisplayItem::Op::save});
        list.items.push_back({.op = DisplayItem::Op::clip, .rect = f});
        Rect inner = f;
        // Children are tested against the part of the viewport that is really visible, so rows
        // scrolled out of it are skipped. Under a scale effect, where culling is off, the clip may
        // miss the frame altogether; the frame is used then instead of a rectangle of negative
        // size.
        if (clip.intersects(f)) {
            const double x0 = std::max(clip.minX(), f.minX()), y0 = std::max(clip.minY(), f.minY());
            const double x1 = std::min(clip.maxX(), f.maxX()), y1 = std::min(clip.maxY(), f.maxY());
            inner = Rect{{x0, y0}, {x1 - x0, y1 - y0}};
        }
        for (auto& c : node.children) emit(*c, list, inner);
        const auto& d = node.as<detail::ScrollDesc>();
        const Size content = node.scrollContentSize();
        // Drawn after the content and so on top of it, but still inside the clip.
        if (d.showsIndicators && content.height > f.size.height && node.hovering) {
            const double ratio = f.size.height / content.height;
            const double h = std::max(20.0, f.size.height * ratio);
            // The thumb covers its free track in step with the scrolled share. For a 200 high
            // frame, 800 of content and an offset of 300, it is 50 high and stands 150 * 300 / 600
            // = 75 below the top. The minimum of 1 guards against dividing by a tiny remainder.
            const double y = f.minY() + (f.size.height - h) * (node.scrollOffset().y / std::max(1.0, content.height - f.size.height));
            list.items.push_back({.op = DisplayItem::Op::fill, .rect = Rect{{f.maxX() - 7, y}, {5, h}}, .shape = Capsule(),
                                  .color = e.colorScheme == ColorScheme::dark ? RGBA{1, 1, 1, 0.4} : RGBA{0, 0, 0, 0.4}});
        }
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    case Kind::modifier: break;
    default: children(); return;
    }

    const auto& m = *node.modifier();
    switch (m.mod) {
    case Mod::hidden: return;
    case Mod::opacity: {
        double o = m.as<detail::NumberModifier>().number;
        // A running track replaces the target value. The list is marked as animating before the
        // check for 0 below, so a fade that starts from nothing still reports that it is under
        // way.
        if (const graph::Track* running = node.runningTrack(&graph::Tracks::opacity, now_)) {
            o = running->at(now_)[0];
            list.animating = true;
        }
        if (o <= 0) return;
        // At full strength the result is the same without a group, which saves the extra surface.
        if (o >= 1) {
            children();
            return;
        }
        list.items.push_back({DisplayItem::Op::beginOpacity});
        children();
        list.items.push_back({.op = DisplayItem::Op::endOpacity, .opacity = o});
        return;
    }
    case Mod::clip: {
        list.items.push_back({.op = DisplayItem::Op::save});
        list.items.push_back({.op = DisplayItem::Op::clip, .rect = f, .shape = m.as<detail::ShapeModifier>().shape});
        // The children are culled against the clip passed in and not against the shape, so what
        // the shape hides is still emitted and cut off when painting.
        children();
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    case Mod::offset: {
        const auto& n = m.as<detail::NumberModifier>();
        double x = n.number, y = n.number2;
        if (const graph::Track* running = node.runningTrack(&graph::Tracks::offset, now_)) {
            const auto v = running->at(now_);
            x = v[0];
            y = v[1];
            list.animating = true;
        }
        list.items.push_back({.op = DisplayItem::Op::save});
        list.items.push_back({.op = DisplayItem::Op::translate, .rect = Rect{{x, y}, {}}});
        // The children are drawn moved while their frames stay put, so the clip goes the other
        // way: with x = 10, a clip from 0 to 100 becomes -10 to 90.
        const Rect shifted{{clip.origin.x - x, clip.origin.y - y}, clip.size};
        for (auto& c : node.children) emit(*c, list, shifted);
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    case Mod::scale: {
        const auto& s = m.as<detail::ScaleModifier>();
        double sx = s.number, sy = s.number2;
        if (const graph::Track* running = node.runningTrack(&graph::Tracks::scale, now_)) {
            const auto v = running->at(now_);
            sx = v[0];
            sy = v[1];
            list.animating = true;
        }
        // The anchor is given as a fraction of the frame: 0.5 in a 40 wide frame that starts at 10
        // is x = 30.
        const Point anchor{f.origin.x + f.size.width * s.anchor.x, f.origin.y + f.size.height * s.anchor.y};
        list.items.push_back({.op = DisplayItem::Op::save});
        list.items.push_back({.op = DisplayItem::Op::scale, .rect = Rect{anchor, {sx, sy}}});
        // A counter and not a flag, because scale effects can be nested: the inner one ending must
        // not switch culling back on for the rest of the outer one.
        ++cullDepth_;
        children();
        --cullDepth_;
        list.items.push_back({.op = DisplayItem::Op::restore});
        return;
    }
    // Other modifiers draw nothing of their own here and pass straight on to their children.
    default: children(); return;
    }
}

namespace {

// The list painted into a new image of size × scale pixels; the caller destroys it.
cairo_surface_t* paintImage(const DisplayList& list, Size size, double scale,
                            const std::optional<RGBA>& background) {
    // Rounded to whole pixels and at least 1, so an empty size still gives an image that can be
    // encoded. A width of 33.3 at scale 2 gives 67.
    const int w = std::max(1, int(std::lround(size.width * scale)));
    const int h = std::max(1, int(std::lround(size.height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // Without a background the new image starts out transparent, and stays so where nothing is
    // drawn.
    if (background) {
        setColor(cr, *background);
        cairo_paint(cr);
    }
    list.paint(cr);
    cairo_destroy(cr);
    return surface;
}

// cairo hands over the encoded image in pieces, in order; `closure` is the vector that pngData
// passes in, and each piece goes at its end.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void writePNG(const DisplayList& list, Size size, double scale, const std::optional<RGBA>& background,
              const std::filesystem::path& file) {
    cairo_surface_t* surface = paintImage(list, size, scale, background);
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    // Released before the status is looked at, so that the throw below does not leak the surface.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + file.string() + ": " + cairo_status_to_string(status));
}

std::optional<std::vector<std::uint8_t>> pngData(const DisplayList& list, Size size, double scale,
                                                 const std::optional<RGBA>& background) {
    cairo_surface_t* surface = paintImage(list, size, scale, background);
    std::vector<std::uint8_t> out;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &out);
    cairo_surface_destroy(surface);
    // Drops whatever had been written before the failure, so the caller gets a complete PNG or
    // nothing.
    if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return out;
}

}  // namespace platform::ui::paint
