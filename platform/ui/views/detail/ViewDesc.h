#pragma once

// The description a View value carries: immutable, shared between copies. The graph reads it
// to build its nodes; layout and paint read it from the nodes. Not for the programs' own code.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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
    std::shared_ptr<const void> instantiate() const override { return makeDesc<V>(value); }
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
    // What the content is made from, when the reader was given it: a reader made again from
    // equal inputs makes the same content for the same size, so its content is kept.
    std::shared_ptr<const void> inputs;
    const std::type_info* inputsType = nullptr;
    bool (*equalInputs)(const void*, const void*) = nullptr;
    bool sameInputs(const GeometryDesc& other) const {
        return inputs && other.inputs && *inputsType == *other.inputsType &&
               equalInputs(inputs.get(), other.inputs.get());
    }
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

// A modifier: its kind and content here, its payload in the type its kind is made with (below),
// so that each takes only the memory it uses (a list's rows hold thousands of modifiers). Read
// a payload only after checking `mod`: as<FrameModifier>() of a padding is undefined.
struct ModifierDesc : ViewDesc {
    ModifierDesc(Mod m, View c) : ViewDesc(Kind::modifier), mod(m), content(std::move(c)) {}
    // One type of view for every modifier, whatever its payload's type: `mod` tells them apart.
    const std::type_info& identityType() const override { return typeid(ModifierDesc); }
    std::string typeName() const override;
    // What inspection lists: "frame(width: 20, height: 20)", "font(headline)"; made when asked.
    std::string description() const;
    template <class D>
    const D& as() const {
        return static_cast<const D&>(*this);
    }

    Mod mod;  // in the tail of ViewDesc, beside `kind`
    View content;
};

// frame(width:height:alignment:)
struct FrameModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::optional<double> width, height;
    Alignment alignment;
};

// frame(minWidth:…:alignment:)
struct FlexibleFrameModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    FlexibleFrame frame;
};

struct PaddingModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    EdgeInsets insets;
    std::optional<Edges> edges;  // with a default length: edges taking defaultPadding
};

// background and overlay.
struct AttachedModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    View attached;
    Alignment alignment;
};

struct FixedSizeModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    bool horizontal = false, vertical = false;
};

// layoutPriority, opacity and offset (number2: y): the animatable ones move both numbers.
struct NumberModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    double number = 0, number2 = 0;
};

struct ScaleModifier : NumberModifier {
    using NumberModifier::NumberModifier;
    UnitPoint anchor;
};

struct AspectRatioModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::optional<double> ratio;
    ContentMode contentMode = ContentMode::fit;
};

// clip (none: its frame) and contentShape.
struct ShapeModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::optional<Shape> shape;
};

struct HitTestingModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    bool enabled = true;
};

// help, accessibilityLabel, accessibilityIdentifier.
struct StringModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::string string;
};

// onAppear and onDisappear.
struct ActionModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::function<void()> action;
};

struct TapModifier : ActionModifier {
    using ActionModifier::ActionModifier;
    int count = 1;
};

// onReceive(timer).
struct ReceiveModifier : ActionModifier {
    using ActionModifier::ActionModifier;
    double interval = 0;
};

struct HoverModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    std::function<void(bool)> action;
};

struct PopoverModifier : ModifierDesc {
    PopoverModifier(View c, Binding<bool> p) : ModifierDesc(Mod::popover, std::move(c)), presented(std::move(p)) {}
    Binding<bool> presented;
    std::optional<Edge> edge;        // the preferred side of its anchor (none: the host chooses)
    Edges arrowEdges = Edges::none;  // the only sides it may open on (none: any)
    std::function<View()> makeContent;
};

struct TransitionModifier : ModifierDesc {
    TransitionModifier(View c, AnyTransition t) : ModifierDesc(Mod::transition, std::move(c)), transition(std::move(t)) {}
    AnyTransition transition;
};

// id, and the value animation(_:value:), task(id:) and onChange(of:) watch.
struct IdentityModifier : ModifierDesc {
    using ModifierDesc::ModifierDesc;
    AnyId identity;
};

struct AnimationModifier : IdentityModifier {
    using IdentityModifier::IdentityModifier;
    std::optional<Animation> animation;
};

struct TaskModifier : IdentityModifier {
    using IdentityModifier::IdentityModifier;
    concurrency::TaskPriority priority = concurrency::TaskPriority::medium;
    TaskBody body;
};

struct ChangeModifier : IdentityModifier {
    using IdentityModifier::IdentityModifier;
    std::function<void(const AnyId&)> action;
};

// A change of the environment for the content.
struct EnvironmentModifier : ModifierDesc {
    EnvironmentModifier(View c, const char* n) : ModifierDesc(Mod::environment, std::move(c)), name(n) {}
    virtual void apply(EnvironmentValues& values) const = 0;
    // "font(headline)", "lineLimit", a transformEnvironment's name.
    virtual std::string describe() const { return name; }
    const char* name;
};

// The named modifiers' change: a value set by a plain function, kept in the description, so
// that a modifier in a body is one allocation.
template <class T>
struct EnvironmentValueModifier final : EnvironmentModifier {
    using Set = void (*)(EnvironmentValues&, const T&);
    EnvironmentValueModifier(View c, const char* n, T v, Set s, bool shows)
        : EnvironmentModifier(std::move(c), n), value(std::move(v)), set(s), showsValue(shows) {}
    void apply(EnvironmentValues& values) const override { set(values, value); }
    std::string describe() const override {
        if constexpr (requires { value.description(); })
            if (showsValue) return std::string(name) + "(" + value.description() + ")";
        return name;
    }
    T value;
    Set set;
    bool showsValue;  // in inspection's description: "font(headline)"
};

// transformEnvironment(name, change).
struct EnvironmentFunctionModifier final : EnvironmentModifier {
    EnvironmentFunctionModifier(View c, std::string n, std::function<void(EnvironmentValues&)> f)
        : EnvironmentModifier(std::move(c), ""), customName(std::move(n)), change(std::move(f)) {}
    void apply(EnvironmentValues& values) const override {
        if (change) change(values);
    }
    std::string describe() const override { return customName; }
    std::string customName;
    std::function<void(EnvironmentValues&)> change;
};

template <class T>
View environmentValue(View v, const char* name, T value, std::type_identity_t<void (*)(EnvironmentValues&, const T&)> set,
                      bool showsValue) {
    return View(makeDesc<EnvironmentValueModifier<T>>(std::move(v), name, std::move(value), set, showsValue));
}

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
    std::shared_ptr<const void> instantiate() const override { return makeDesc<M>(value); }
    M value;
};

}  // namespace platform::ui::detail
