#pragma once

#include <functional>
#include <optional>

#include "platform/ui/views/Geometry.h"

namespace platform::ui {

// A timing curve and a duration in seconds.
class Animation {
  public:
    enum class Curve { linear, easeIn, easeOut, easeInOut };

    static Animation linear(double duration = 0.35) { return Animation(Curve::linear, duration); }
    static Animation easeIn(double duration = 0.35) { return Animation(Curve::easeIn, duration); }
    static Animation easeOut(double duration = 0.35) { return Animation(Curve::easeOut, duration); }
    static Animation easeInOut(double duration = 0.35) { return Animation(Curve::easeInOut, duration); }
    // Animation.default
    static Animation defaultAnimation() { return Animation(Curve::easeInOut, 0.35); }

    Animation delay(double seconds) const;

    Curve curve() const { return curve_; }
    double duration() const { return duration_; }
    double delaySeconds() const { return delay_; }
    // Progress 0...1 of the curve at `elapsed` seconds after the start (delay included).
    double progress(double elapsed) const;

    friend bool operator==(const Animation&, const Animation&) = default;

  private:
    Animation(Curve curve, double duration) : curve_(curve), duration_(duration) {}
    Curve curve_;
    double duration_;
    double delay_ = 0;
};

// The context of one state change: whether what it causes on screen animates.
struct Transaction {
    std::optional<Animation> animation;
    bool disablesAnimations = false;
};

// withAnimation(_:_:): state changes made inside `body` animate with `animation`.
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);
void withAnimation(const std::function<void()>& body);  // the default animation
void withTransaction(const Transaction& transaction, const std::function<void()>& body);
// The transaction of the state change being made now (outside withAnimation: no animation).
const Transaction& currentTransaction();

// How a view comes and goes when it is inserted or removed in an animated change.
class AnyTransition {
  public:
    static const AnyTransition identity;
    static const AnyTransition opacity;
    static const AnyTransition scale;
    static AnyTransition move(Edge edge);
    static AnyTransition offset(double x, double y);
    AnyTransition combined(const AnyTransition& other) const;

    bool fades() const { return fades_; }
    bool scales() const { return scales_; }
    std::optional<Edge> moveEdge() const { return move_; }
    Point offsetBy() const { return offset_; }

    friend bool operator==(const AnyTransition&, const AnyTransition&) = default;

  private:
    bool fades_ = false;
    bool scales_ = false;
    std::optional<Edge> move_;
    Point offset_;
};

}  // namespace platform::ui
