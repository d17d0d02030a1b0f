/*
 * Turns elapsed time into animation progress, holds the transaction in force during a state
 * change, and builds transition values. The withAnimation overloads go through withTransaction,
 * which installs a transaction, runs the body synchronously and puts the previous one back. Code
 * called from the body reads it with currentTransaction. Animations and transitions are plain
 * values: the modifying methods return changed copies.
 */
#include "platform/ui/views/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
// One slot per thread, so a transaction opened on one thread is not seen on another.
thread_local Transaction current;

// The cubic Bézier timing curves of the platform: x(t), y(t) with control points (x1, y1),
// (x2, y2); solved for t by bisection, which is exact enough for painting.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto curve = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    // Halving works because x(t) rises steadily while x1 and x2 lie in 0...1. Forty halvings
    // narrow t to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (curve(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return curve(y1, y2, t);
}
}  // namespace

Animation Animation::delay(double seconds) const {
    Animation copy = *this;
    // Replaces an earlier delay rather than adding to it: delay(1).delay(2) waits 2 seconds.
    copy.delay_ = seconds;
    return copy;
}

double Animation::progress(double elapsed) const {
    const double t = elapsed - delay_;
    if (t <= 0) return 0;
    // Tested before the division, so a zero duration jumps straight to 1 once the delay is over.
    if (duration_ <= 0 || t >= duration_) return 1;
    const double x = t / duration_;
    switch (curve_) {
    case Curve::linear: return x;
    case Curve::easeIn: return bezier(0.42, 0, 1, 1, x);
    case Curve::easeOut: return bezier(0, 0, 0.58, 1, x);
    case Curve::easeInOut: return bezier(0.42, 0, 0.58, 1, x);
    }
    return x;
}

void withTransaction(const Transaction& transaction, const std::function<void()>& body) {
    const Transaction saved = current;
    current = transaction;
    try {
        body();
    } catch (...) {
        // Restored on a throw too, or later changes on this thread would keep animating.
        current = saved;
        throw;
    }
    current = saved;
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    withTransaction(Transaction{animation, false}, body);
}

void withAnimation(const std::function<void()>& body) { withAnimation(Animation::defaultAnimation(), body); }

// Refers to the live slot, so its contents change as transactions begin and end; copy it to keep
// it.
const Transaction& currentTransaction() { return current; }

const AnyTransition AnyTransition::identity{};
const AnyTransition AnyTransition::opacity = [] {
    AnyTransition t;
    t.fades_ = true;
    return t;
}();
const AnyTransition AnyTransition::scale = [] {
    AnyTransition t;
    t.scales_ = true;
    return t;
}();

AnyTransition AnyTransition::move(Edge edge) {
    AnyTransition t;
    t.move_ = edge;
    return t;
}

AnyTransition AnyTransition::offset(double x, double y) {
    AnyTransition t;
    t.offset_ = {x, y};
    return t;
}

AnyTransition AnyTransition::combined(const AnyTransition& other) const {
    AnyTransition t = *this;
    t.fades_ = t.fades_ || other.fades_;
    t.scales_ = t.scales_ || other.scales_;
    // The other's edge wins if it has one, while offsets add up, so the order of combining matters
    // only for edges.
    if (other.move_) t.move_ = other.move_;
    t.offset_ = {t.offset_.x + other.offset_.x, t.offset_.y + other.offset_.y};
    return t;
}

}  // namespace platform::ui
