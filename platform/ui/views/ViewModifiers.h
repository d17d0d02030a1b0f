#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Task.h"
#include "platform/ui/views/AnyId.h"
#include "platform/ui/views/Enums.h"
#include "platform/ui/views/Font.h"
#include "platform/ui/views/Geometry.h"

namespace platform::ui {

class View;
class Color;
class ShapeStyle;
class Shape;
class AnyTransition;
class Animation;
class LocalizedStringKey;
class TimerPublisher;
struct EnvironmentValues;
template <class T>
class Binding;

// frame(minWidth:idealWidth:maxWidth:minHeight:idealHeight:maxHeight:alignment:), written
// with designated initialisers: .frame({.maxWidth = infinity, .alignment = Alignment::leading}).
struct FlexibleFrame {
    std::optional<double> minWidth;
    std::optional<double> idealWidth;
    std::optional<double> maxWidth;
    std::optional<double> minHeight;
    std::optional<double> idealHeight;
    std::optional<double> maxHeight;
    Alignment alignment = Alignment::center;
};

using TaskBody = std::function<boost::asio::awaitable<void>()>;

// The modifiers every view has (View, Text, Image, Color, shapes, and the programs' own views
// when they derive from ViewModifiers<TheirView>). Each returns a new View value.
template <class Self>
class ViewModifiers {
  public:
    // Layout.
    View frame(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt,
               Alignment alignment = Alignment::center) const;
    View frame(const FlexibleFrame& frame) const;
    View padding() const;                  // the default padding (16) on every edge
    View padding(double length) const;     // on every edge
    View padding(Edges edges, std::optional<double> length = std::nullopt) const;
    View padding(EdgeInsets insets) const;
    View background(const View& background, Alignment alignment = Alignment::center) const;
    // background(style, in: shape)
    View background(const ShapeStyle& style, const Shape& shape) const;
    View overlay(const View& overlay, Alignment alignment = Alignment::center) const;
    View fixedSize() const;
    View fixedSize(bool horizontal, bool vertical) const;
    View layoutPriority(double priority) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View aspectRatio(ContentMode mode) const;
    View scaledToFit() const;
    View scaledToFill() const;
    View offset(double x, double y) const;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center) const;
    View scaleEffect(double x, double y, UnitPoint anchor = UnitPoint::center) const;
    View hidden() const;
    View id(AnyId identity) const;

    // Environment: text and style.
    View font(const Font& font) const;
    View fontWeight(std::optional<FontWeight> weight) const;
    View bold(bool active = true) const;
    View foregroundStyle(const ShapeStyle& style) const;
    View foregroundColor(const Color& color) const;
    View tint(const Color& color) const;
    View lineLimit(std::optional<int> lines) const;
    View truncationMode(TruncationMode mode) const;
    View minimumScaleFactor(double factor) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    View lineSpacing(double spacing) const;
    View disabled(bool disabled) const;
    View buttonStyle(ButtonStyle style) const;
    View controlSize(ControlSize size) const;
    View textFieldStyle(TextFieldStyle style) const;
    View progressViewStyle(ProgressViewStyle style) const;
    View labelStyle(LabelStyle style) const;
    View imageScale(ImageScale scale) const;
    View textSelection(TextSelectability selectability) const;
    View scrollContentBackground(Visibility visibility) const;
    View colorScheme(ColorScheme scheme) const;  // environment(\.colorScheme, …)
    // environment(\.key, value): .environment(&EnvironmentValues::lineSpacing, 8.0)
    template <class T, class V>
    View environment(T EnvironmentValues::*member, V value) const;
    // Any change of the environment, with a name for inspection.
    View transformEnvironment(std::string name, std::function<void(EnvironmentValues&)> change) const;

    // Painting.
    View opacity(double opacity) const;
    View clipped() const;
    View clipShape(const Shape& shape) const;
    View cornerRadius(double radius) const;

    // Interaction.
    View contentShape(const Shape& shape) const;
    View allowsHitTesting(bool enabled) const;
    View onTapGesture(std::function<void()> action) const;
    View onTapGesture(int count, std::function<void()> action) const;
    View onHover(std::function<void(bool)> action) const;
    View help(const LocalizedStringKey& text) const;
    // popover(isPresented:arrowEdge:content:), anchored to this view's frame, on the side of it
    // that `arrowEdge` names where it fits (nullopt: the side the host chooses).
    View popover(const Binding<bool>& isPresented, std::optional<Edge> arrowEdge, std::function<View()> content) const;
    // popover(isPresented:arrowEdges:content:): only on the sides of its anchor in `arrowEdges`,
    // never moved to another one for lack of room.
    View popover(const Binding<bool>& isPresented, Edges arrowEdges, std::function<View()> content) const;
    View accessibilityLabel(const LocalizedStringKey& label) const;
    View accessibilityIdentifier(std::string identifier) const;

    // Transitions and animation.
    View transition(const AnyTransition& transition) const;
    // animation(_:value:): changes below animate when `value` changed in the same update.
    template <class T>
    View animation(std::optional<Animation> animation, const T& value) const;

    // Life cycle.
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    // task(priority:_:), task(id:priority:_:): started on the main actor when the view appears,
    // cancelled when it goes; a changed id cancels the running task and starts a new one.
    View task(TaskBody body) const;
    View task(concurrency::TaskPriority priority, TaskBody body) const;
    template <class T>
    View task(const T& id, concurrency::TaskPriority priority, TaskBody body) const;
    template <class T>
    View task(const T& id, TaskBody body) const;
    // onChange(of:perform:): called with the new value after an update that changed it.
    template <class T>
    View onChange(const T& value, std::function<void(const T&)> action) const;
    // onReceive(timer): called on every tick while the view is on screen.
    View onReceive(const TimerPublisher& timer, std::function<void()> action) const;

    // Custom modifiers: a type with `View body(View content) const` (and State members if it
    // wants them), applied as .modifier(HoverTint{…}).
    template <class M>
    View modifier(M modifier) const;

    ViewModifiers() = default;
    // Only for the defaulted comparisons of the types that derive from it; a derived view is not
    // made comparable by it (the graph skips equal views, so only their own == may say so).
    template <class T>
    requires std::same_as<T, ViewModifiers>
    friend bool operator==(const T&, const T&) { return true; }

  private:
    View asView() const;
};

}  // namespace platform::ui
