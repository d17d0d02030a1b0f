#pragma once

// The description a View value carries: immutable, shared between copies. The graph reads it
// to build its nodes; layout and paint read it from the nodes. Not for the programs' own code.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/ui/image/Image.h"
#include "platform/ui/views/Animation.h"
#include "platform/ui/views/AnyId.h"
#include "platform/ui/views/Environment.h"
#include "platform/ui/views/Shapes.h"
#include "platform/ui/views/State.h"
#include "platform/ui/views/Styles.h"
#include "platform/ui/views/Text.h"
#include "platform/ui/views/Timer.h"
#include "platform/ui/views/View.h"

namespace platform::ui::detail {

enum class Kind : std::uint8_t {
    empty,
    custom,          // a program's view with body()
    customModifier,  // a program's modifier with body(content)
    text,
    image,
    shape,
    color,
    spacer,
    divider,
    progress,
    textField,
    button,
    link,
    stack,
    zstack,
    group,
    conditional,
    forEach,
    scroll,
    geometry,
    modifier,
};

// "HeaderView" for platform::ui::HeaderView and share::HeaderView alike: the unqualified name.
std::string demangledTypeName(const std::type_info& type);

struct ViewDesc {
    explicit ViewDesc(Kind k) : kind(k) {}
    virtual ~ViewDesc() = default;
    ViewDesc(const ViewDesc&) = delete;
    ViewDesc& operator=(const ViewDesc&) = delete;
    // Views of the same kind and this type keep their node (and state) across updates.
    virtual const std::type_info& identityType() const { return typeid(*this); }
    // "Text", "VStack", "HeaderView": what inspection finds by type.
    virtual std::string typeName() const = 0;
    Kind kind;
};

struct EmptyDesc : ViewDesc {
    EmptyDesc() : ViewDesc(Kind::empty) {}
    std::string typeName() const override { return "EmptyView"; }
};

// Common part of programs' views and modifiers: the value is copied into the node under an
// Adoption, so that its State members find their storage there.
struct CustomDescBase : ViewDesc {
    using ViewDesc::ViewDesc;
    virtual std::shared_ptr<const void> instantiate() const = 0;
    // The same type and an equal value: its body would make what it made before. Only views
    // that can be compared (operator==, usually defaulted) are ever the same.
    virtual bool sameValue(const CustomDescBase& other) const = 0;
    // The instance's body, through a function pointer the template sets, so that the graph
    // needs no knowledge of the type.
    View (*body)(const void* instance) = nullptr;
};

template <class V>
struct CustomDesc : CustomDescBase {
    explicit CustomDesc(V v) : CustomDescBase(Kind::custom), value(std::move(v)) {
        body = [](const void* instance) -> View { return View(static_cast<const V*>(instance)->body()); };
    }
    const std::type_info& identityType() const override { return typeid(V); }
    std::string typeName() const override { return demangledTypeName(typeid(V)); }
    std::shared_ptr<const void> instantiate() const override { return std::make_shared<const V>(value); }
    bool sameValue(const CustomDescBase& other) const override {
        if constexpr (std::equality_comparable<V>) {
            const auto* o = dynamic_cast<const CustomDesc*>(&other);
            return o && o->value == value;
        } else {
            return false;
        }
    }
    V value;
};

struct TextDesc : ViewDesc {
    explicit TextDesc(Text t) : ViewDesc(Kind::text), text(std::move(t)) {}
    std::string typeName() const override { return "Text"; }
    Text text;
};

struct ImageDesc : ViewDesc {
    explicit ImageDesc(Image i) : ViewDesc(Kind::image), image(std::move(i)) {}
    std::string typeName() const override { return "Image"; }
    Image image;
};

struct ShapeDesc : ViewDesc {
    enum class Mode { fill, stroke, strokeBorder };
    ShapeDesc(Shape s, Mode m, ShapeStyle st, StrokeStyle stroke)
        : ViewDesc(Kind::shape), shape(std::move(s)), mode(m), style(std::move(st)), strokeStyle(std::move(stroke)) {}
    std::string typeName() const override;
    Shape shape;
    Mode mode;
    ShapeStyle style;
    StrokeStyle strokeStyle;
};

struct ColorDesc : ViewDesc {
    explicit ColorDesc(Color c) : ViewDesc(Kind::color), color(std::move(c)) {}
    std::string typeName() const override { return "Color"; }
    Color color;
};

struct SpacerDesc : ViewDesc {
    explicit SpacerDesc(std::optional<double> m) : ViewDesc(Kind::spacer), minLength(m) {}
    std::string typeName() const override { return "Spacer"; }
    std::optional<double> minLength;
};

struct DividerDesc : ViewDesc {
    DividerDesc() : ViewDesc(Kind::divider) {}
    std::string typeName() const override { return "Divider"; }
};

struct ProgressDesc : ViewDesc {
    ProgressDesc(std::optional<double> v, double t) : ViewDesc(Kind::progress), value(v), total(t) {}
    std::string typeName() const override { return "ProgressView"; }
    std::optional<double> value;  // nil: indeterminate
    double total;
};

struct TextFieldDesc : ViewDesc {
    TextFieldDesc(std::string p, Binding<std::string> t)
        : ViewDesc(Kind::textField), placeholder(std::move(p)), text(std::move(t)) {}
    std::string typeName() const override { return "TextField"; }
    std::string placeholder;
    Binding<std::string> text;
    std::function<void()> onSubmit;
};

struct ButtonDesc : ViewDesc {
    ButtonDesc(std::function<void()> a, View l) : ViewDesc(Kind::button), action(std::move(a)), label(std::move(l)) {}
    std::string typeName() const override { return "Button"; }
    std::function<void()> action;
    View label;
};

struct LinkDesc : ViewDesc {
    LinkDesc(std::string d, View l) : ViewDesc(Kind::link), destination(std::move(d)), label(std::move(l)) {}
    std::string typeName() const override { return "Link"; }
    std::string destination;
    View label;
};

struct StackDesc : ViewDesc {
    StackDesc(Axis a, HorizontalAlignment h, VerticalAlignment v, std::optional<double> s, std::vector<View> c)
        : ViewDesc(Kind::stack), axis(a), hAlignment(h), vAlignment(v), spacing(s), children(std::move(c)) {}
    std::string typeName() const override { return axis == Axis::vertical ? "VStack" : "HStack"; }
    Axis axis;
    HorizontalAlignment hAlignment;  // of a VStack
    VerticalAlignment vAlignment;    // of an HStack
    std::optional<double> spacing;
    std::vector<View> children;
};

struct ZStackDesc : ViewDesc {
    ZStackDesc(Alignment a, std::vector<View> c) : ViewDesc(Kind::zstack), alignment(a), children(std::move(c)) {}
    std::string typeName() const override { return "ZStack"; }
    Alignment alignment;
    std::vector<View> children;
};

struct GroupDesc : ViewDesc {
    explicit GroupDesc(std::vector<View> c) : ViewDesc(Kind::group), children(std::move(c)) {}
    std::string typeName() const override { return "Group"; }
    std::vector<View> children;
};

struct ConditionalDesc : ViewDesc {
    ConditionalDesc(bool b, View c) : ViewDesc(Kind::conditional), branch(b), content(std::move(c)) {}
    std::string typeName() const override { return "If"; }
    bool branch;
    View content;
};

struct ForEachDesc : ViewDesc {
    ForEachDesc() : ViewDesc(Kind::forEach) {}
    std::string typeName() const override { return "ForEach"; }
    std::vector<AnyId> ids;
    std::vector<View> children;
};

struct ScrollDesc : ViewDesc {
    ScrollDesc(Axes a, bool s, View c) : ViewDesc(Kind::scroll), axes(a), showsIndicators(s), content(std::move(c)) {}
    std::string typeName() const override { return "ScrollView"; }
    Axes axes;
    bool showsIndicators;
    View content;
};

struct GeometryDesc : ViewDesc {
    explicit GeometryDesc(std::function<View(const GeometryProxy&)> c) : ViewDesc(Kind::geometry), content(std::move(c)) {}
    std::string typeName() const override { return "GeometryReader"; }
    std::function<View(const GeometryProxy&)> content;
};

// Payloads most modifiers do not have, kept on the heap when present, so that the common
// modifiers stay small (a list's rows hold thousands). Read like std::optional; copies copy.
template <class T>
class Rare {
  public:
    Rare() = default;
    Rare(const Rare& o) : value_(o.value_ ? std::make_unique<T>(*o.value_) : nullptr) {}
    Rare& operator=(const Rare& o) {
        value_ = o.value_ ? std::make_unique<T>(*o.value_) : nullptr;
        return *this;
    }
    Rare& operator=(T value) {
        value_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    Rare& operator=(std::optional<T> value) {
        value_ = value ? std::make_unique<T>(std::move(*value)) : nullptr;
        return *this;
    }
    explicit operator bool() const { return bool(value_); }
    bool has_value() const { return bool(value_); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  private:
    std::unique_ptr<T> value_;
};

// A function most modifiers do not have, kept on the heap when present.
template <class Signature>
class RareFunction;
template <class R, class... Args>
class RareFunction<R(Args...)> {
  public:
    RareFunction() = default;
    RareFunction(const RareFunction& o) : f_(o.f_) {}
    RareFunction& operator=(const RareFunction& o) {
        f_ = o.f_;
        return *this;
    }
    RareFunction& operator=(std::function<R(Args...)> f) {
        f_ = f ? std::make_shared<const std::function<R(Args...)>>(std::move(f)) : nullptr;
        return *this;
    }
    explicit operator bool() const { return bool(f_); }
    R operator()(Args... args) const { return (*f_)(std::forward<Args>(args)...); }
    operator std::function<R(Args...)>() const { return f_ ? *f_ : std::function<R(Args...)>(); }

  private:
    std::shared_ptr<const std::function<R(Args...)>> f_;
};

enum class Mod : std::uint8_t {
    frame,
    flexibleFrame,
    padding,
    background,
    overlay,
    fixedSize,
    layoutPriority,
    aspectRatio,
    offset,
    scale,
    hidden,
    id,
    environment,
    opacity,
    clip,
    contentShape,
    allowsHitTesting,
    tap,
    hover,
    help,
    popover,
    accessibilityLabel,
    accessibilityIdentifier,
    transition,
    animation,
    appear,
    disappear,
    task,
    change,
    receive,
};

struct ModifierDesc : ViewDesc {
    ModifierDesc(Mod m, View c) : ViewDesc(Kind::modifier), mod(m), content(std::move(c)) {}
    std::string typeName() const override;
    // What inspection lists: "frame(width: 20, height: 20)", "font(headline)"; made when asked.
    std::string description() const;

    // Payloads; which are used depends on `mod`. The common ones first.
    Mod mod;
    bool horizontal = false, vertical = false;
    bool flag = false;
    std::optional<Edge> edge;  // a popover's preferred side of its anchor (none: the host chooses)
    Edges arrowEdges = Edges::none;  // the only sides a popover may open on (none: any)
    ContentMode contentMode = ContentMode::fit;
    concurrency::TaskPriority priority = concurrency::TaskPriority::medium;
    int count = 1;
    const char* name = "";  // of environment modifiers
    View content;
    std::optional<View> attached;  // the second view of background and overlay
    std::optional<double> width, height;
    Alignment alignment;
    EdgeInsets insets;
    std::optional<Edges> paddingEdges;  // with a default length: edges taking defaultPadding
    double number = 0, number2 = 0;  // priority, opacity, offsets, scale factors
    AnyId identity;
    std::function<void(EnvironmentValues&)> change;
    std::function<void()> action;

    // The rare ones.
    Rare<FlexibleFrame> flexible;
    Rare<double> ratio;
    Rare<UnitPoint> anchor;
    Rare<Shape> shape;
    std::string string;
    std::string customName;  // of transformEnvironment
    Rare<Font> font;
    Rare<Color> color;
    Rare<Binding<bool>> presented;
    RareFunction<View()> makeContent;
    Rare<AnyTransition> transition;
    Rare<Animation> animation;
    RareFunction<boost::asio::awaitable<void>()> taskBody;
    RareFunction<void(const AnyId&)> changeAction;
    RareFunction<void(bool)> hoverAction;
    double interval = 0;
};

struct CustomModifierDescBase : ViewDesc {
    CustomModifierDescBase(View c) : ViewDesc(Kind::customModifier), content(std::move(c)) {}
    virtual std::shared_ptr<const void> instantiate() const = 0;
    View (*body)(const void* instance, const View& content) = nullptr;
    View content;
};

template <class M>
struct CustomModifierDesc : CustomModifierDescBase {
    CustomModifierDesc(M m, View c) : CustomModifierDescBase(std::move(c)), value(std::move(m)) {
        body = [](const void* instance, const View& content) -> View {
            return static_cast<const M*>(instance)->body(content);
        };
    }
    const std::type_info& identityType() const override { return typeid(M); }
    std::string typeName() const override { return demangledTypeName(typeid(M)); }
    std::shared_ptr<const void> instantiate() const override { return std::make_shared<const M>(value); }
    M value;
};

}  // namespace platform::ui::detail
