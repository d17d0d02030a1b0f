#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graph/Graph.h"
#include "platform/ui/layout/Layout.h"
#include "platform/ui/paint/ImageCache.h"

using cairo_t = struct _cairo;

namespace platform::ui::paint {

// One drawing operation, in root coordinates (points).
struct DisplayItem {
    enum class Op {
        save,
        restore,
        clip,           // to `shape` in `rect`
        beginOpacity,   // group drawn at `opacity`
        endOpacity,
        translate,      // by rect.origin
        scale,          // by rect.size about rect.origin
        fill,           // `shape` in `rect` with `color`
        stroke,         // `shape` in `rect` with `color` and `stroke`
        text,           // `text` at rect.origin, runs without colour in `color`
        symbol,         // `symbol` in `rect` with `color`
        image,          // `image` stretched into `rect` (a mask in `color` when `templateImage`)
        arrowBubble,    // a popover's bubble: `rect` with its arrow on edge `edge` at x/y `opacity`
    };
    Op op = Op::save;
    Rect rect;
    std::optional<Shape> shape;
    RGBA color;
    StrokeStyle stroke;
    std::shared_ptr<const layout::MeasuredText> text;
    std::string symbol;
    std::shared_ptr<const LoadedImage> image;
    bool templateImage = false;
    ImageInterpolation interpolation = ImageInterpolation::high;
    double opacity = 1;
    Edge edge = Edge::top;
    RGBA borderColor;
    const graph::Node* node = nullptr;
};

struct DisplayList {
    std::vector<DisplayItem> items;
    // A spinner or another moving view is on screen: the next frame differs without a change.
    bool animating = false;
    void paint(cairo_t* cr) const;
};

// Builds the display list of a laid-out graph, culled to `viewport`; also what is departing
// (views animating out) and, on top, the open popovers and their content.
class Painter {
  public:
    Painter(graph::Graph& graph, layout::Layout& layout) : graph_(graph), layout_(layout) {}

    DisplayList build(Rect viewport);
    // Appends the drawing of one subtree (the host uses it for popovers).
    void emit(graph::Node& node, DisplayList& list, const Rect& clip);
    // The colour a text, shape or symbol node is drawn in now (animations included).
    RGBA presentedColor(graph::Node& node, const RGBA& target);

  private:
    void emitContent(graph::Node& node, DisplayList& list, const Rect& clip);
    graph::Graph& graph_;
    layout::Layout& layout_;
    double now_ = 0;
    int cullDepth_ = 0;  // > 0 below a scale effect: no culling
    // How far the frame animations of the nodes being drawn have shifted them, in all: a frame
    // track is where its node is drawn, not a shift on top of its moving parent's.
    Point framesShift_{0, 0};
};

// Appends the outline of `shape` in `rect` to the current cairo path.
void shapePath(cairo_t* cr, const Shape& shape, const Rect& rect);

// How many fills this thread drew from a cached outline coverage (tests of that path).
std::size_t coverageFills();

// Paints `list` into a new image of size × scale pixels over `background` and writes a PNG.
// Throws std::runtime_error when the file cannot be written.
void writePNG(const DisplayList& list, Size size, double scale, const std::optional<RGBA>& background,
              const std::filesystem::path& file);
// The same image as PNG bytes; nothing when cairo cannot encode it.
std::optional<std::vector<std::uint8_t>> pngData(const DisplayList& list, Size size, double scale,
                                                 const std::optional<RGBA>& background);

}  // namespace platform::ui::paint
