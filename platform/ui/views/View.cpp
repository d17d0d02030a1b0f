/*
 * Builds the tree of descriptions that a view stands for and turns its nodes into readable names.
 * A modifier function takes the view by value and makes a new node holding it as content, so
 * padding followed by opacity gives an opacity node around a padding node. Containers and controls
 * make their nodes the same way from children, labels and callbacks. Localized titles are resolved
 * while the tree is built, whereas callbacks are handed on to the nodes, except for the closures
 * given to If, one of which may run at once. The Mod tag set here later decides how a node is read
 * back and described.
 */
#include "platform/ui/views/View.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>

namespace platform::ui {

bool sameValues(const EnvironmentValues& a, const EnvironmentValues& b) {
    // This has to come before the custom check, so that one and the same object counts as equal
    // even when it holds custom values.
    if (&a == &b) return true;
    // Custom values are not compared at all: if either side has some, the two count as different,
    // even when the entries would match. The answer may thus be a needless false, but not a wrong
    // true.
    if (!a.custom.empty() || !b.custom.empty()) return false;
    // Bound by name, so that a field added to the environment fails to compile here until it
    // is compared too.
    const auto fields = [](const EnvironmentValues& e) {
        // Bindings go by position, so the names must follow the declaration order of the fields. A
        // new field must be added both here and to the tie below; if it is only bound, it compiles
        // but is left out of the comparison.
        const auto& [colorScheme, displayScale, font, fontWeight, bold, italic, foregroundStyle, tint, lineLimit,
                     truncationMode, minimumScaleFactor, multilineTextAlignment, lineSpacing, isEnabled, buttonStyle,
                     controlSize, textFieldStyle, progressViewStyle, labelStyle, textSelection, imageScale,
                     scrollContentBackground, defaultPadding, widgetRenderingMode, showsWidgetContainerBackground,
                     custom] = e;
        (void)custom;
        // The tuple holds references into e, not copies. That is fine here because a and b outlive
        // the comparison.
        return std::tie(colorScheme, displayScale, font, fontWeight, bold, italic, foregroundStyle, tint, lineLimit,
                        truncationMode, minimumScaleFactor, multilineTextAlignment, lineSpacing, isEnabled,
                        buttonStyle, controlSize, textFieldStyle, progressViewStyle, labelStyle, textSelection,
                        imageScale, scrollContentBackground, defaultPadding, widgetRenderingMode,
                        showsWidgetContainerBackground);
    };
    return fields(a) == fields(b);
}

// Explicit instantiations emit the shared modifier members for these types in this translation
// unit. Another type deriving from ViewModifiers needs its own line if the member definitions are
// not visible where it is used.
template class ViewModifiers<View>;
template class ViewModifiers<Image>;
template class ViewModifiers<Text>;
template class ViewModifiers<Color>;
template class ViewModifiers<Shape>;

namespace detail {

std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence free and not delete. On failure the
    // result is null, the mangled name is used instead, and free(nullptr) does nothing.
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && raw) ? raw : type.name();
    std::free(raw);
    // Drop template arguments' and namespaces' noise: the last component before any '<'.
    const auto angle = name.find('<');
    // The cut at '<' must come before the search for "::", or a namespace inside the template
    // arguments would be found. For example a::Box<b::Item> becomes a::Box and then Box; searching
    // first would leave Item>.
    std::string head = angle == std::string::npos ? name : name.substr(0, angle);
    const auto colon = head.rfind("::");
    if (colon != std::string::npos) head = head.substr(colon + 2);
    return head;
}

std::string describe(double value) {
    // Infinity is a normal value for a maximum size, so it is spelled out and does not depend on
    // how printf writes it.
    if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 12.0 gives 12, and 1234567 gives
    // 1.23457e+06. Its longest results stay far below 32 characters.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string ShapeDesc::typeName() const { return shape.name(); }

std::string ModifierDesc::description() const {
    auto opt = [](std::optional<double> v) { return v ? describe(*v) : std::string("nil"); };
    // The tag picks the type given to as<>, so each case must name the type that the builder for
    // that tag creates further down, such as NumberModifier for offset. Changing one side means
    // changing the other.
    switch (mod) {
    case Mod::frame: {
        const auto& m = as<FrameModifier>();
        return "frame(width: " + opt(m.width) + ", height: " + opt(m.height) + ")";
    }
    case Mod::flexibleFrame: {
        const FlexibleFrame& f = as<FlexibleFrameModifier>().frame;
        std::string text = "frame(";
        auto add = [&](const char* label, std::optional<double> value) {
            if (!value) return;
            // A text still ending in '(' has no entry yet, so no comma is due. With minWidth 10
            // and an infinite maxHeight the result is frame(minWidth: 10, maxHeight: infinity);
            // with nothing set it is frame().
            if (text.back() != '(') text += ", ";
            text += label;
            text += ": " + describe(*value);
        };
        add("minWidth", f.minWidth);
        add("idealWidth", f.idealWidth);
        add("maxWidth", f.maxWidth);
        add("minHeight", f.minHeight);
        add("idealHeight", f.idealHeight);
        add("maxHeight", f.maxHeight);
        return text + ")";
    }
    case Mod::padding: {
        const auto& m = as<PaddingModifier>();
        const EdgeInsets& insets = m.insets;
        // Set edges mean that the amount is still to come from the environment, so there are no
        // insets worth printing yet.
        if (m.edges) return "padding";
        // Four equal insets shorten to one number: 8 on every side gives padding(8).
        if (insets.top == insets.leading && insets.top == insets.bottom && insets.top == insets.trailing)
            return "padding(" + describe(insets.top) + ")";
        return "padding(top: " + describe(insets.top) + ", leading: " + describe(insets.leading) +
               ", bottom: " + describe(insets.bottom) + ", trailing: " + describe(insets.trailing) + ")";
    }
    case Mod::environment: return as<EnvironmentModifier>().describe();
    case Mod::layoutPriority: return "layoutPriority(" + describe(as<NumberModifier>().number) + ")";
    case Mod::aspectRatio:
        return as<AspectRatioModifier>().contentMode == ContentMode::fit ? "aspectRatio(fit)" : "aspectRatio(fill)";
    case Mod::offset: {
        const auto& m = as<NumberModifier>();
        return "offset(" + describe(m.number) + ", " + describe(m.number2) + ")";
    }
    case Mod::scale: {
        const auto& m = as<ScaleModifier>();
        return "scaleEffect(" + describe(m.number) + ", " + describe(m.number2) + ")";
    }
    case Mod::opacity: return "opacity(" + describe(as<NumberModifier>().number) + ")";
    case Mod::clip: {
        const auto& shape = as<ShapeModifier>().shape;
        // One tag serves both forms of clipping, and the absence of a shape marks the plain one.
        // typeName() cannot tell them apart and answers clipped for both.
        return shape ? "clipShape(" + shape->name() + ")" : "clipped";
    }
    case Mod::contentShape: {
        const auto& shape = as<ShapeModifier>().shape;
        return "contentShape(" + (shape ? shape->name() : std::string()) + ")";
    }
    case Mod::allowsHitTesting:
        return as<HitTestingModifier>().enabled ? "allowsHitTesting(true)" : "allowsHitTesting(false)";
    case Mod::accessibilityIdentifier: return "accessibilityIdentifier(" + as<StringModifier>().string + ")";
    case Mod::accessibilityLabel: return "accessibilityLabel(" + as<StringModifier>().string + ")";
    case Mod::help: return "help(" + as<StringModifier>().string + ")";
    case Mod::receive: return "onReceive(timer " + describe(as<ReceiveModifier>().interval) + ")";
    // Tags without printable values end here, so a new tag gets a usable description as soon as
    // typeName() knows it.
    default: return typeName();
    }
}

std::string ModifierDesc::typeName() const {
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new tag missing here. The return after the switch covers values that match no case.
    switch (mod) {
    case Mod::frame:
    case Mod::flexibleFrame: return "frame";
    case Mod::padding: return "padding";
    case Mod::background: return "background";
    case Mod::overlay: return "overlay";
    case Mod::fixedSize: return "fixedSize";
    case Mod::layoutPriority: return "layoutPriority";
    case Mod::aspectRatio: return "aspectRatio";
    case Mod::offset: return "offset";
    case Mod::scale: return "scaleEffect";
    case Mod::hidden: return "hidden";
    case Mod::id: return "id";
    case Mod::environment: return "environment";
    case Mod::opacity: return "opacity";
    case Mod::clip: return "clipped";
    case Mod::contentShape: return "contentShape";
    case Mod::allowsHitTesting: return "allowsHitTesting";
    case Mod::tap: return "onTapGesture";
    case Mod::hover: return "onHover";
    case Mod::help: return "help";
    case Mod::popover: return "popover";
    case Mod::accessibilityLabel: return "accessibilityLabel";
    case Mod::accessibilityIdentifier: return "accessibilityIdentifier";
    case Mod::transition: return "transition";
    case Mod::animation: return "animation";
    case Mod::appear: return "onAppear";
    case Mod::disappear: return "onDisappear";
    case Mod::task: return "task";
    case Mod::change: return "onChange";
    case Mod::receive: return "onReceive";
    }
    return "modifier";
}

namespace {

// For descriptions whose constructor starts with the tag and the content. Popover, transition and
// the named environment change call makeDesc directly, because their constructors take no tag.
template <class D, class... Args>
std::shared_ptr<D> make(Mod mod, View content, Args&&... args) {
    return detail::makeDesc<D>(mod, std::move(content), std::forward<Args>(args)...);
}

}  // namespace

// The pattern of most builders below: the node is filled in through a pointer to its concrete type
// and then handed to a View. Set all fields before that, since the node may be shared from then
// on. An empty width or height stays empty and is described as nil.
View frame(View v, std::optional<double> w, std::optional<double> h, Alignment a) {
    auto d = make<FrameModifier>(Mod::frame, std::move(v));
    d->width = w;
    d->height = h;
    d->alignment = a;
    return View(d);
}

View flexibleFrame(View v, const FlexibleFrame& f) {
    auto d = make<FlexibleFrameModifier>(Mod::flexibleFrame, std::move(v));
    d->frame = f;
    return View(d);
}

View padding(View v, std::optional<Edges> edges, std::optional<double> length, std::optional<EdgeInsets> insets) {
    auto d = make<PaddingModifier>(Mod::padding, std::move(v));
    // Explicit insets win over a length, and a length wins over the default padding.
    if (insets) {
        d->insets = *insets;
    } else if (length) {
        const double l = *length;
        // A length requires edges to be set, as they are dereferenced without a test. Values go in
        // the order top, leading, bottom, trailing: length 8 on top and leading gives {8, 8, 0,
        // 0}.
        d->insets = {contains(*edges, Edges::top) ? l : 0, contains(*edges, Edges::leading) ? l : 0,
                     contains(*edges, Edges::bottom) ? l : 0, contains(*edges, Edges::trailing) ? l : 0};
    } else {
        d->edges = edges;  // the environment's default padding, resolved in layout
    }
    return View(d);
}

View background(View v, View b, Alignment a) {
    auto d = make<AttachedModifier>(Mod::background, std::move(v));
    d->attached = std::move(b);
    d->alignment = a;
    return View(d);
}

View backgroundShape(View v, const ShapeStyle& style, const Shape& shape) {
    // A shape background is an ordinary background whose view is the filled shape, so it needs no
    // tag of its own.
    return background(std::move(v), shape.fill(style), Alignment::center);
}

View overlay(View v, View o, Alignment a) {
    auto d = make<AttachedModifier>(Mod::overlay, std::move(v));
    d->attached = std::move(o);
    d->alignment = a;
    return View(d);
}

View fixedSize(View v, bool h, bool vertical) {
    auto d = make<FixedSizeModifier>(Mod::fixedSize, std::move(v));
    d->horizontal = h;
    d->vertical = vertical;
    return View(d);
}

View layoutPriority(View v, double p) {
    // NumberModifier is shared by layout priority, offset and opacity; only the tag says what
    // number means, and number2 is set just for offset.
    auto d = make<NumberModifier>(Mod::layoutPriority, std::move(v));
    d->number = p;
    return View(d);
}

View aspectRatio(View v, std::optional<double> ratio, ContentMode mode) {
    auto d = make<AspectRatioModifier>(Mod::aspectRatio, std::move(v));
    d->ratio = ratio;
    d->contentMode = mode;
    return View(d);
}

View offset(View v, double x, double y) {
    auto d = make<NumberModifier>(Mod::offset, std::move(v));
    d->number = x;
    d->number2 = y;
    return View(d);
}

View scale(View v, double x, double y, UnitPoint anchor) {
    // Scaling has its own type because it carries an anchor besides the two factors. The factors
    // are x and then y, in the order in which description() prints them.
    auto d = make<ScaleModifier>(Mod::scale, std::move(v));
    d->number = x;
    d->number2 = y;
    d->anchor = anchor;
    return View(d);
}

View hidden(View v) { return View(make<ModifierDesc>(Mod::hidden, std::move(v))); }

View identity(View v, AnyId id) {
    auto d = make<IdentityModifier>(Mod::id, std::move(v));
    d->identity = std::move(id);
    return View(d);
}

View namedEnvironment(View v, std::string name, std::function<void(EnvironmentValues&)> change) {
    return View(detail::makeDesc<EnvironmentFunctionModifier>(std::move(v), std::move(name), std::move(change)));
}

View opacity(View v, double o) {
    auto d = make<NumberModifier>(Mod::opacity, std::move(v));
    d->number = o;
    return View(d);
}

View clip(View v, std::optional<Shape> shape) {
    auto d = make<ShapeModifier>(Mod::clip, std::move(v));
    // An empty shape is kept as it is and stands for plain clipping.
    d->shape = shape;
    return View(d);
}

View contentShape(View v, const Shape& shape) {
    auto d = make<ShapeModifier>(Mod::contentShape, std::move(v));
    d->shape = shape;
    return View(d);
}

View allowsHitTesting(View v, bool enabled) {
    auto d = make<HitTestingModifier>(Mod::allowsHitTesting, std::move(v));
    d->enabled = enabled;
    return View(d);
}

View tap(View v, int count, std::function<void()> action) {
    auto d = make<TapModifier>(Mod::tap, std::move(v));
    d->count = count;
    d->action = std::move(action);
    return View(d);
}

View hover(View v, std::function<void(bool)> action) {
    auto d = make<HoverModifier>(Mod::hover, std::move(v));
    d->action = std::move(action);
    return View(d);
}

View help(View v, const LocalizedStringKey& text) {
    auto d = make<StringModifier>(Mod::help, std::move(v));
    // The key is looked up now and only the resulting text is kept, so the node does not follow a
    // later change of the string table.
    d->string = text.resolved();
    return View(d);
}

View popover(View v, const Binding<bool>& presented, std::optional<Edge> edge, std::function<View()> content,
             Edges arrowEdges) {
    auto d = detail::makeDesc<PopoverModifier>(std::move(v), presented);
    d->edge = edge;
    d->arrowEdges = arrowEdges;
    // The closure is kept instead of a finished view, so building the tree does not build the
    // popover's content.
    d->makeContent = std::move(content);
    return View(d);
}

View accessibilityLabel(View v, const LocalizedStringKey& label) {
    auto d = make<StringModifier>(Mod::accessibilityLabel, std::move(v));
    d->string = label.resolved();
    return View(d);
}

View accessibilityIdentifier(View v, std::string identifier) {
    auto d = make<StringModifier>(Mod::accessibilityIdentifier, std::move(v));
    // Stored verbatim, unlike the label above: an identifier is not looked up in a string table.
    d->string = std::move(identifier);
    return View(d);
}

View transition(View v, const AnyTransition& t) {
    return View(detail::makeDesc<TransitionModifier>(std::move(v), t));
}

View animation(View v, std::optional<Animation> a, AnyId value) {
    auto d = make<AnimationModifier>(Mod::animation, std::move(v));
    d->animation = a;
    // The value is stored type-erased as an identity, the same way id, task and change keep
    // theirs.
    d->identity = std::move(value);
    return View(d);
}

View appear(View v, std::function<void()> action) {
    auto d = make<ActionModifier>(Mod::appear, std::move(v));
    d->action = std::move(action);
    return View(d);
}

View disappear(View v, std::function<void()> action) {
    auto d = make<ActionModifier>(Mod::disappear, std::move(v));
    d->action = std::move(action);
    return View(d);
}

View task(View v, AnyId id, concurrency::TaskPriority priority, TaskBody body) {
    auto d = make<TaskModifier>(Mod::task, std::move(v));
    d->identity = std::move(id);
    d->priority = priority;
    // The body is only stored; building the description starts no task.
    d->body = std::move(body);
    return View(d);
}

View change(View v, AnyId value, std::function<void(const AnyId&)> action) {
    auto d = make<ChangeModifier>(Mod::change, std::move(v));
    d->identity = std::move(value);
    d->action = std::move(action);
    return View(d);
}

View receive(View v, double interval, std::function<void()> action) {
    auto d = make<ReceiveModifier>(Mod::receive, std::move(v));
    d->interval = interval;
    d->action = std::move(action);
    return View(d);
}

View customModifier(std::shared_ptr<const ViewDesc> desc) { return View(std::move(desc)); }

View makeGeometryReader(std::function<View(const GeometryProxy&)> content, std::shared_ptr<const void> inputs,
                        const std::type_info& inputsType, bool (*equalInputs)(const void*, const void*)) {
    auto desc = detail::makeDesc<GeometryDesc>(std::move(content));
    // The inputs are type-erased, so their type is stored next to the comparison function.
    // equalInputs gets bare pointers and must be called only on two values of that type. Keeping
    // the address of inputsType is sound because type_info objects live until the program ends.
    desc->inputs = std::move(inputs);
    desc->inputsType = &inputsType;
    desc->equalInputs = equalInputs;
    return View(std::move(desc));
}

View makeForEach(std::vector<AnyId> ids, std::vector<View> children) {
    auto d = detail::makeDesc<ForEachDesc>();
    // The lists are stored as given, with neither lengths nor duplicate ids checked here; the
    // caller has to supply one id per child in the same order.
    d->ids = std::move(ids);
    d->children = std::move(children);
    return View(d);
}

}  // namespace detail

namespace {
const std::shared_ptr<const detail::ViewDesc>& emptyDesc() {
    // Created on first use and then shared, so default views cost no allocation each.
    // Initialization of a local static is thread-safe.
    static const std::shared_ptr<const detail::ViewDesc> empty = std::make_shared<detail::EmptyDesc>();
    return empty;
}
}  // namespace

// A default view points at the shared empty description instead of null, so typeName() can
// dereference it without a test.
View::View() : desc_(emptyDesc()) {}
View::View(const Text& text) : desc_(detail::makeDesc<detail::TextDesc>(text)) {}
View::View(const Image& image) : desc_(detail::makeDesc<detail::ImageDesc>(image)) {}
// A bare shape used as a view is filled with the current foreground style; the stroke style is
// just the default one.
View::View(const Shape& shape)
    : desc_(detail::makeDesc<detail::ShapeDesc>(shape, detail::ShapeDesc::Mode::fill, ShapeStyle::foreground(), StrokeStyle{})) {}
View::View(const Color& color) : desc_(detail::makeDesc<detail::ColorDesc>(color)) {}

std::string View::typeName() const { return desc_->typeName(); }

View EmptyView() { return View(); }

View VStack(std::vector<View> children) { return VStack(VStackOptions{}, std::move(children)); }
View VStack(const VStackOptions& o, std::vector<View> children) {
    // The description takes an alignment for both axes. The caller chooses the one across the
    // stack, and the one along it is fixed to center; HStack does the reverse.
    return View(detail::makeDesc<detail::StackDesc>(Axis::vertical, o.alignment, VerticalAlignment::center, o.spacing,
                                                    std::move(children)));
}
View HStack(std::vector<View> children) { return HStack(HStackOptions{}, std::move(children)); }
View HStack(const HStackOptions& o, std::vector<View> children) {
    return View(detail::makeDesc<detail::StackDesc>(Axis::horizontal, HorizontalAlignment::center, o.alignment,
                                                    o.spacing, std::move(children)));
}
View ZStack(std::vector<View> children) { return ZStack(ZStackOptions{}, std::move(children)); }
View ZStack(const ZStackOptions& o, std::vector<View> children) {
    return View(detail::makeDesc<detail::ZStackDesc>(o.alignment, std::move(children)));
}
View Group(std::vector<View> children) { return View(detail::makeDesc<detail::GroupDesc>(std::move(children))); }

View If(bool condition, View then, View otherwise) {
    // Both views were already built by the caller, but only the chosen one is kept. The condition
    // is stored with it, so the two branches can be told apart even when they hold equal views.
    return View(detail::makeDesc<detail::ConditionalDesc>(condition, condition ? std::move(then) : std::move(otherwise)));
}
View If(bool condition, const std::function<View()>& then, const std::function<View()>& otherwise) {
    // Starts as the empty view and stays so if the chosen closure is null: a false condition
    // without otherwise gives an empty branch. Only the closure of the chosen side runs, so the
    // other may rely on things that hold only in its own case.
    View chosen;
    if (condition && then) chosen = then();
    if (!condition && otherwise) chosen = otherwise();
    return View(detail::makeDesc<detail::ConditionalDesc>(condition, std::move(chosen)));
}

View ScrollView(View content) { return ScrollView(Axes::vertical, true, std::move(content)); }
View ScrollView(Axes axes, bool showsIndicators, View content) {
    return View(detail::makeDesc<detail::ScrollDesc>(axes, showsIndicators, std::move(content)));
}
View GeometryReader(std::function<View(const GeometryProxy&)> content) {
    // No inputs are attached here, in contrast to makeGeometryReader, which stores them with a way
    // to compare them.
    return View(detail::makeDesc<detail::GeometryDesc>(std::move(content)));
}
View Spacer(std::optional<double> minLength) { return View(detail::makeDesc<detail::SpacerDesc>(minLength)); }
View Divider() { return View(detail::makeDesc<detail::DividerDesc>()); }

View Button(const LocalizedStringKey& title, std::function<void()> action) {
    return View(detail::makeDesc<detail::ButtonDesc>(std::move(action), View(Text(title))));
}
View Button(std::function<void()> action, View label) {
    return View(detail::makeDesc<detail::ButtonDesc>(std::move(action), std::move(label)));
}
View Button(const LocalizedStringKey& title, const std::string& systemImage, std::function<void()> action) {
    return View(detail::makeDesc<detail::ButtonDesc>(std::move(action), Label(title, systemImage)));
}
View Link(const LocalizedStringKey& title, const foundation::URL& destination) {
    return View(detail::makeDesc<detail::LinkDesc>(destination.absoluteString(), View(Text(title))));
}
View Link(const foundation::URL& destination, View label) {
    return View(detail::makeDesc<detail::LinkDesc>(destination.absoluteString(), std::move(label)));
}
View TextField(const LocalizedStringKey& placeholder, Binding<std::string> text, std::function<void()> onSubmit) {
    // The placeholder is resolved to text now, while the field's text stays a binding. onSubmit is
    // set afterwards and may be empty.
    auto d = detail::makeDesc<detail::TextFieldDesc>(placeholder.resolved(), std::move(text));
    d->onSubmit = std::move(onSubmit);
    return View(d);
}
// No value is given, which is distinct from a value of zero; the total of 1.0 is then just a
// filler.
View ProgressView() { return View(detail::makeDesc<detail::ProgressDesc>(std::nullopt, 1.0)); }
View ProgressView(std::optional<double> value, double total) {
    return View(detail::makeDesc<detail::ProgressDesc>(value, total));
}
View Label(const LocalizedStringKey& title, const std::string& systemImage) {
    return Label(View(Text(title)), View(Image::systemName(systemImage)));
}
namespace detail {
// A label: its icon and title side by side, the icon first, or one of them by the label style.
struct Label {
    View title;
    View icon;
    Environment<LabelStyle> style{&EnvironmentValues::labelStyle};
    View body() const {
        // The style is read when the body is evaluated and not when the label is made, so one
        // label can follow the environment it is placed in.
        switch (style.get()) {
        case LabelStyle::titleOnly: return title;
        case LabelStyle::iconOnly: return icon;
        // Every other style shows both parts, 6 apart.
        default: return HStack({.alignment = VerticalAlignment::center, .spacing = 6}, {icon, title});
        }
    }
};
}  // namespace detail

// The qualifier is needed: inside this namespace plain Label names these functions, not the
// struct.
View Label(View title, View icon) { return View(detail::Label{std::move(title), std::move(icon)}); }

}  // namespace platform::ui
