// bm-design-export-logo DIR: the logo as BrindlemeshLogoView draws it in its app-icon style, in
// the light appearance, as the desktop's icon: DIR/hicolor/<n>x<n>/apps/brindlemesh.png for a
// few sizes and DIR/hicolor/scalable/apps/brindlemesh.svg. Run by the build.
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "BMDesign/BrindlemeshLogoView.h"
#include "platform/ui/host/ViewHost.h"

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

HostOptions iconOptions() {
    HostOptions options;
    options.colorScheme = ColorScheme::light;
    options.scale = 1;
    options.transparent = true;
    return options;
}

// Draws the view through a cairo SVG surface instead of writing pixels. The side sets the
// document's nominal size. Throws when the surface reports an error.
void writeSVG(const fs::path& file, double side) {
    ViewHost host(View(BrindlemeshLogoView(BrindlemeshLogoView::Style::appIcon)), {side, side},
                  iconOptions());
    host.update();
    cairo_surface_t* surface = cairo_svg_surface_create(file.c_str(), side, side);
    cairo_t* cr = cairo_create(surface);
    host.draw(cr);
    cairo_destroy(cr);
    // Finishing the surface completes the output, so a failed write shows up in the status read
    // next. The status has to be fetched before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(file.string() + ": " + cairo_status_to_string(status));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bm-design-export-logo DIR\n");
        return 2;
    }
    try {
        const fs::path theme = fs::path(argv[1]) / "hicolor";
        // Each size gets its own host, so the logo is laid out afresh instead of being scaled from
        // one picture. With a scale of 1, side 48 gives 48 by 48 pixels under 48x48/apps.
        for (int side : {32, 48, 64, 128, 256, 512}) {
            const std::string size = std::to_string(side) + "x" + std::to_string(side);
            const fs::path dir = theme / size / "apps";
            fs::create_directories(dir);
            ViewHost host(View(BrindlemeshLogoView(BrindlemeshLogoView::Style::appIcon)),
                          {double(side), double(side)}, iconOptions());
            host.writePNG(dir / "brindlemesh.png");
        }
        const fs::path scalable = theme / "scalable" / "apps";
        fs::create_directories(scalable);
        writeSVG(scalable / "brindlemesh.svg", 256);
    } catch (const std::exception& e) {
        // A failure stops the export with status 1, apart from 2 for wrong usage. Icons written
        // before the failure stay in place.
        std::fprintf(stderr, "bm-design-export-logo: %s\n", e.what());
        return 1;
    }
    return 0;
}
