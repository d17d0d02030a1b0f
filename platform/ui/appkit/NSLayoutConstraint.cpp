/*
 * Builds edge constraints and hands each to the view that will apply it. Activation finds the
 * nearest common ancestor of the two views, stores the constraint there and then lets that
 * ancestor lay out its subviews. Constraints refer to views weakly while views own constraints, so
 * they form no ownership cycle.
 */
#include "platform/ui/appkit/NSLayoutConstraint.h"

#include "platform/ui/appkit/NSView.h"

namespace platform::ui {

namespace {

// A view counts as its own ancestor, so for a container and its subview the common ancestor is the
// container itself.
bool isAncestor(const std::shared_ptr<NSView>& ancestor, std::shared_ptr<NSView> view) {
    for (; view; view = view->superview()) {
        if (view == ancestor) return true;
    }
    return false;
}

std::shared_ptr<NSView> commonAncestor(const std::shared_ptr<NSView>& a,
                                       const std::shared_ptr<NSView>& b) {
    for (auto candidate = a; candidate; candidate = candidate->superview()) {
        if (isAncestor(candidate, b)) return candidate;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(NSLayoutAnchor first,
                                                             NSLayoutAnchor second,
                                                             double constant) {
    auto c = std::make_shared<NSLayoutConstraint>();
    c->first = std::move(first);
    c->second = std::move(second);
    c->constant = constant;
    return c;
}

void NSLayoutConstraint::activate(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    std::vector<std::shared_ptr<NSView>> owners;
    for (const auto& c : constraints) {
        auto a = c->first.view.lock();
        auto b = c->second.view.lock();
        // Skips constraints whose views are gone, and active ones, which would otherwise be stored
        // twice.
        if (!a || !b || c->isActive) continue;
        auto owner = commonAncestor(a, b);
        if (!owner) continue;
        c->isActive = true;
        owner->addConstraint(c);
        owners.push_back(owner);
    }
    // Layout waits until all are stored, so a pair such as leading and trailing is resolved
    // together.
    for (const auto& owner : owners) owner->layout();
}

}  // namespace platform::ui
