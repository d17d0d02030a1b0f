#include "platform/ui/paint/Symbols.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/oslog/Logger.h"
#include "platform/ui/paint/ImageCache.h"

namespace platform::ui::paint {

namespace {

// The symbols this system uses, and a few neighbours, by the theme's symbolic icons.
const std::map<std::string, std::string>& iconTable() {
    static const std::map<std::string, std::string> table{
        {"doc", "text-x-generic-symbolic"},
        {"doc.fill", "text-x-generic-symbolic"},
        {"folder", "folder-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"paperplane", "mail-send-symbolic"},
        {"paperplane.fill", "mail-send-symbolic"},
        {"desktopcomputer", "computer-symbolic"},
        {"laptopcomputer", "computer-symbolic"},
        {"display", "video-display-symbolic"},
        {"server.rack", "network-server-symbolic"},
        {"iphone", "phone-symbolic"},
        {"iphone.gen3", "phone-symbolic"},
        {"ipad", "tablet-symbolic"},
        {"tv", "tv-symbolic"},
        {"appletv", "tv-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"plus", "list-add-symbolic"},
        {"chevron.up", "go-up-symbolic"},
        {"chevron.down", "go-down-symbolic"},
        {"square.and.arrow.up", "send-to-symbolic"},
    };
    return table;
}

// The theme's information icon is a light bulb, so the "i" in a circle is drawn here too. Its
// one phone icon is the iPhone's, and it has no headset.
enum class Drawn {
    circle,
    circleFill,
    slashCircleFill,
    xmarkCircle,
    xmarkCircleFill,
    diagonalArrow,
    infoCircle,
    infoCircleFill,
    smartphone,
    headset,
};

const std::map<std::string, Drawn>& drawnTable() {
    static const std::map<std::string, Drawn> table{
        {"circle", Drawn::circle},
        {"circle.fill", Drawn::circleFill},
        {"slash.circle.fill", Drawn::slashCircleFill},
        {"xmark.circle", Drawn::xmarkCircle},
        {"xmark.circle.fill", Drawn::xmarkCircleFill},
        {"line.diagonal.arrow", Drawn::diagonalArrow},
        {"info.circle", Drawn::infoCircle},
        {"info.circle.fill", Drawn::infoCircleFill},
        {"smartphone", Drawn::smartphone},
        {"visionpro", Drawn::headset},
    };
    return table;
}

void setColor(cairo_t* cr, const RGBA& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// The marks inside the circle symbols, as paths in the 16 × 16 design square.
enum class Mark { none, xmark, slash, info };

void markPath(cairo_t* cr, Mark mark) {
    switch (mark) {
    case Mark::none: break;
    case Mark::xmark:
        cairo_move_to(cr, 5.5, 5.5);
        cairo_line_to(cr, 10.5, 10.5);
        cairo_move_to(cr, 10.5, 5.5);
        cairo_line_to(cr, 5.5, 10.5);
        break;
    case Mark::slash:
        cairo_move_to(cr, 4.2, 11.8);
        cairo_line_to(cr, 11.8, 4.2);
        break;
    case Mark::info:
        cairo_move_to(cr, 8, 7.5);
        cairo_line_to(cr, 8, 11.6);
        break;
    }
}

// A ring with its mark drawn in the colour.
void ring(cairo_t* cr, Mark mark, const RGBA& color) {
    setColor(cr, color);
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, 8, 8, 6.75, 0, 2 * M_PI);
    cairo_stroke(cr);
    markPath(cr, mark);
    cairo_stroke(cr);
    if (mark == Mark::info) {
        cairo_arc(cr, 8, 5, 1, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// A disc in the colour with its mark cut out (clear), composed in a group so that the cut
// shows what lies below rather than the colour at a lower alpha.
void disc(cairo_t* cr, Mark mark, const RGBA& color) {
    cairo_push_group(cr);
    setColor(cr, RGBA{color.red, color.green, color.blue, 1});
    cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, 1.6);
    markPath(cr, mark);
    cairo_stroke(cr);
    if (mark == Mark::info) {
        cairo_arc(cr, 8, 5, 1.1, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, color.alpha);
}

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Our own drawings, in a 16 × 16 design square like the theme's icons.
void drawShape(cairo_t* cr, Drawn what, const RGBA& color) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (what) {
    case Drawn::circle: ring(cr, Mark::none, color); break;
    case Drawn::circleFill: disc(cr, Mark::none, color); break;
    case Drawn::slashCircleFill: disc(cr, Mark::slash, color); break;
    case Drawn::xmarkCircle: ring(cr, Mark::xmark, color); break;
    case Drawn::xmarkCircleFill: disc(cr, Mark::xmark, color); break;
    case Drawn::infoCircle: ring(cr, Mark::info, color); break;
    case Drawn::infoCircleFill: disc(cr, Mark::info, color); break;
    case Drawn::smartphone:
        // An outline with rounded corners, a speaker slit at the top and a home bar below,
        // as wide and as heavy as the theme's phone.
        setColor(cr, color);
        cairo_set_line_width(cr, 1.75);
        roundedRectPath(cr, Rect{{2.875, 0.875}, {10.25, 14.25}}, 2.125);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, 7, 3.4);
        cairo_line_to(cr, 9, 3.4);
        cairo_move_to(cr, 6.5, 12.6);
        cairo_line_to(cr, 9.5, 12.6);
        cairo_stroke(cr);
        break;
    case Drawn::headset:
        // The visor from the front: a wide pill with an arch for the nose.
        setColor(cr, color);
        cairo_set_line_width(cr, 1.75);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 11, 8, 3.375, -M_PI / 2, M_PI / 2);
        cairo_line_to(cr, 10.1, 11.375);
        cairo_curve_to(cr, 9.6, 9.3, 6.4, 9.3, 5.9, 11.375);
        cairo_line_to(cr, 5, 11.375);
        cairo_arc(cr, 5, 8, 3.375, M_PI / 2, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_stroke(cr);
        break;
    case Drawn::diagonalArrow:
        setColor(cr, color);
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 3.5, 12.5);
        cairo_line_to(cr, 12.5, 3.5);
        cairo_move_to(cr, 6, 3.5);
        cairo_line_to(cr, 12.5, 3.5);
        cairo_line_to(cr, 12.5, 10);
        cairo_stroke(cr);
        break;
    }
}

std::mutex reportedMutex;
std::set<std::string> reported;

// Alpha masks of the theme's icons by name and pixel size, per thread (cairo surfaces are
// not shared between threads here).
cairo_surface_t* iconMask(const std::string& icon, int pixels) {
    struct Masks {
        std::map<std::pair<std::string, int>, cairo_surface_t*> surfaces;
        ~Masks() {
            for (auto& [key, surface] : surfaces) cairo_surface_destroy(surface);
        }
    };
    thread_local Masks masks;
    const auto key = std::make_pair(icon, pixels);
    if (const auto it = masks.surfaces.find(key); it != masks.surfaces.end()) return it->second;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, pixels, pixels);
    cairo_t* c = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(pixels), double(pixels)};
    rsvg_handle_render_document(ImageCache::forThread().icon(icon), c, &viewport, nullptr);
    cairo_destroy(c);
    if (masks.surfaces.size() > 512) {
        for (auto& [k, s] : masks.surfaces) cairo_surface_destroy(s);
        masks.surfaces.clear();
    }
    masks.surfaces.emplace(key, surface);
    return surface;
}

}  // namespace

std::optional<std::string> iconForSymbol(const std::string& name) {
    const auto& table = iconTable();
    if (const auto it = table.find(name); it != table.end()) return it->second;
    return std::nullopt;
}

bool isKnownSymbol(const std::string& name) { return iconTable().count(name) || drawnTable().count(name); }

void drawSymbol(cairo_t* cr, const std::string& name, const Rect& box, const RGBA& color) {
    if (box.size.width <= 0 || box.size.height <= 0) return;
    cairo_save(cr);
    // Groups below are as large as the clip: keep it to the box (a whole frame otherwise).
    cairo_rectangle(cr, box.origin.x - 1, box.origin.y - 1, box.size.width + 2, box.size.height + 2);
    cairo_clip(cr);
    // Symbols keep their proportions: a square centred in the box.
    const double side = std::min(box.size.width, box.size.height);
    cairo_translate(cr, box.origin.x + (box.size.width - side) / 2, box.origin.y + (box.size.height - side) / 2);
    cairo_scale(cr, side / 16.0, side / 16.0);
    if (const auto drawn = drawnTable().find(name); drawn != drawnTable().end()) {
        drawShape(cr, drawn->second, color);
    } else if (const auto icon = iconForSymbol(name); icon && ImageCache::forThread().icon(*icon)) {
        // The icon as a mask at the pixel size it is drawn at (rendered once per size),
        // painted in the foreground colour.
        double dx = 16, dy = 0;
        cairo_user_to_device_distance(cr, &dx, &dy);
        const int pixels = std::clamp(int(std::lround(std::hypot(dx, dy))), 1, 1024);
        cairo_surface_t* mask = iconMask(*icon, pixels);
        cairo_scale(cr, 16.0 / pixels, 16.0 / pixels);
        setColor(cr, color);
        cairo_mask_surface(cr, mask, 0, 0);
    } else {
        std::lock_guard lock(reportedMutex);
        if (reported.insert(name).second) {
            static const oslog::Logger log("brindlemesh.platform.ui", "symbols");
            log.error("No system symbol named '" + name + "'");
        }
    }
    cairo_restore(cr);
}

}  // namespace platform::ui::paint
