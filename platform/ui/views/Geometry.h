/*
 * Small value types for layout: points, sizes and rectangles, the size a parent proposes, sets of
 * axes and edges, and alignments. All are compared member by member, so doubles must match exactly
 * to be equal. The x axis grows towards trailing and y grows downwards, which is why minY is the
 * top edge. The two set types are bit masks whose contains() functions follow different rules, so
 * check which one applies before passing a combined value.
 */
#pragma once

#include <algorithm>
#include <limits>
#include <optional>

namespace platform::ui {

// Lengths are points, as the views give them; painting multiplies by the display scale.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // The minimum edges are inside and the maximum edges outside, so a point on the border shared
    // by two adjacent rectangles belongs to just one. An empty rectangle contains nothing.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Strict comparisons: rectangles that only share an edge do not intersect. For example, x
    // ranges 0 to 10 and 10 to 20 fail on 10 < 10.
    bool intersects(const Rect& o) const {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    // Each side moves in by the given amount, so the size shrinks by twice that; negative amounts
    // grow the rectangle. The size stops at zero but the origin still moves: width 10 with dx 6
    // gives width 0 at x + 6.
    Rect insetBy(double dx, double dy) const {
        return Rect{{origin.x + dx, origin.y + dy},
                    {std::max(0.0, size.width - 2 * dx), std::max(0.0, size.height - 2 * dy)}};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A parent's offer to a child: a missing dimension asks for the child's ideal size there.
struct ProposedSize {
    // Unset, zero and infinity are three different offers; unset must not be read as zero.
    std::optional<double> width;
    std::optional<double> height;

    static ProposedSize unspecified() { return {}; }
    static ProposedSize zero() { return {0.0, 0.0}; }
    static ProposedSize infinite() { return {infinity, infinity}; }
    // Fills in only the unset dimensions; zero and infinity count as set and pass through
    // unchanged. A width of 50 with no height, replaced by 10 x 20, gives 50 x 20.
    Size replacingUnspecified(Size by) const { return {width.value_or(by.width), height.value_or(by.height)}; }
    friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

enum class Axis { horizontal, vertical };

// Axis sets, as `ScrollView(.vertical)` or `fixedSize(horizontal:vertical:)` take them.
enum class Axes : unsigned { horizontal = 1, vertical = 2, both = 3 };
// The enumerators are single bits, so horizontal | vertical is 1 | 2 = 3, which equals both.
constexpr Axes operator|(Axes a, Axes b) { return Axes(unsigned(a) | unsigned(b)); }
// True when any bit is shared, so asking whether vertical contains both gives true. The Edges
// overload below demands every bit instead.
constexpr bool contains(Axes set, Axes axis) { return (unsigned(set) & unsigned(axis)) != 0; }

enum class Edge { top, leading, bottom, trailing };

// Edge sets for padding: Edges::horizontal, Edges::top | Edges::leading | Edges::trailing.
enum class Edges : unsigned {
    none = 0,
    top = 1,
    leading = 2,
    bottom = 4,
    trailing = 8,
    // Combined values are the union of their edges' bits: 2 | 8 is 10 here, and all is 1 + 2 + 4 +
    // 8 = 15.
    horizontal = 2 | 8,
    vertical = 1 | 4,
    all = 15
};
constexpr Edges operator|(Edges a, Edges b) { return Edges(unsigned(a) | unsigned(b)); }
// Every bit of edge must be in the set: top does not contain vertical, since 1 & 5 is 1 and not 5.
// Asking for none is true for any set.
constexpr bool contains(Edges set, Edges edge) { return (unsigned(set) & unsigned(edge)) == unsigned(edge); }

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    // Only declared here, because a class is incomplete inside its own body and cannot yet have
    // constexpr members of its own type. The definitions follow the struct.
    static const Alignment center;
    static const Alignment leading;
    static const Alignment trailing;
    static const Alignment top;
    static const Alignment bottom;
    static const Alignment topLeading;
    static const Alignment topTrailing;
    static const Alignment bottomLeading;
    static const Alignment bottomTrailing;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};
// Being inline lets many source files include these definitions; being constexpr makes them ready
// before any run-time initialisation. Names for one side centre the other axis.
inline constexpr Alignment Alignment::center{HorizontalAlignment::center, VerticalAlignment::center};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing, VerticalAlignment::bottom};

// A point in a view's own unit square: (0, 0) is the top-leading corner.
struct UnitPoint {
    double x = 0.5;
    double y = 0.5;
    static const UnitPoint center;
    static const UnitPoint topLeading;
    static const UnitPoint top;
    static const UnitPoint leading;
    static const UnitPoint trailing;
    static const UnitPoint bottom;
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};
// As with Alignment, defined after the struct is complete. x runs from 0 at leading to 1 at
// trailing, y from 0 at the top to 1 at the bottom.
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};
inline constexpr UnitPoint UnitPoint::topLeading{0, 0};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};

enum class ContentMode { fit, fill };

}  // namespace platform::ui
