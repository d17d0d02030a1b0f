/*
 * Adds a view to a container and ties its edges to the container's with active constraints.
 */
#include "share/controller/AddSubviewPinnedToEdges.h"

using platform::ui::NSLayoutConstraint;

void addSubviewPinnedToEdges(platform::ui::NSView& container,
                             const std::shared_ptr<platform::ui::NSView>& view) {
    // Must come first: activating a constraint between two views requires a common ancestor.
    container.addSubview(view);
    // Otherwise constraints made from the autoresizing mask would compete with the four below.
    view->translatesAutoresizingMaskIntoConstraints = false;
    NSLayoutConstraint::activate({
        NSLayoutConstraint::make(view->topAnchor(), container.topAnchor(), 0),
        NSLayoutConstraint::make(view->bottomAnchor(), container.bottomAnchor(), 0),
        NSLayoutConstraint::make(view->leadingAnchor(), container.leadingAnchor(), 0),
        NSLayoutConstraint::make(view->trailingAnchor(), container.trailingAnchor(), 0),
    });
}
