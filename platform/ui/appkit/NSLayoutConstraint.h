#pragma once

#include <memory>
#include <vector>

namespace platform::ui {

class NSView;

// Auto Layout's equality constraints between an edge of one view and the same or another edge
// of another, with a constant: what pinning a view into its container needs, no more.
enum class NSLayoutAttribute { top, bottom, leading, trailing };

struct NSLayoutAnchor {
    std::weak_ptr<NSView> view;
    NSLayoutAttribute attribute = NSLayoutAttribute::top;
};

struct NSLayoutConstraint {
    NSLayoutAnchor first;
    NSLayoutAnchor second;
    double constant = 0;
    bool isActive = false;

    // first == second + constant
    static std::shared_ptr<NSLayoutConstraint> make(NSLayoutAnchor first, NSLayoutAnchor second,
                                                    double constant = 0);
    // Activates all: each is kept by the nearest common ancestor of its two views, which lays
    // them out from then on. A constraint between views of no common ancestor stays inactive.
    static void activate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
};

}  // namespace platform::ui
