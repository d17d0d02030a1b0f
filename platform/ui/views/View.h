/*
 * Defines View, the type-erased value that bodies return and containers hold, with the functions
 * that build views and the bodies of the modifier templates. A View is just a shared pointer to a
 * constant description, so building, copying and modifying views passes descriptions around and
 * changes none in place. A modifier called on any view type turns that object into a View through
 * asView(), then hands it with the arguments to a constructor in detail, which returns the new
 * View. Text and style modifiers meet in environmentValue, which takes a value and a plain setter
 * for EnvironmentValues. Template definitions come after View and the detail declarations because
 * they need both.
 */
#pragma once

// The view layer: value views with body(), as the Parts write them in SwiftUI.
//
//   #include "platform/ui/views/View.h"          // everything a view needs
//   using namespace platform::ui;               // (in .cpp files only)
//
//   struct HeaderView : ViewModifiers<HeaderView> {       // the base gives it .frame(), .padding()…
//       ObservedObject<SkiffSelectorViewModel> viewModel;  // re-renders on objectWillChange
//       Binding<bool> searchVisible;
//       State<bool> isShowingInfo{false};                  // kept by the view's identity
//       View body() const {
//           return HStack({.alignment = VerticalAlignment::center, .spacing = 8}, {
//               Image::systemName("doc").resizable().aspectRatio(ContentMode::fit).frame(32, 32),
//               VStack({.alignment = HorizontalAlignment::leading, .spacing = 1}, {
//                   Text::verbatim(viewModel->title()).font(Font::headline).lineLimit(1),
//                   Text("sk_subtitle").font(Font::subheadline)
//                       .foregroundStyle(HierarchicalStyle::secondary),
//               }).frame({.maxWidth = infinity, .alignment = Alignment::leading}),
//               Button([this] { isShowingInfo = true; }, Image::systemName("info.circle"))
//                   .buttonStyle(ButtonStyle::borderless)
//                   .popover(isShowingInfo.binding(), Edge::bottom, [] { return View(InfoPopover{}); }),
//               If(searchVisible.get(), [] { return View(Text("on")); }),
//           });
//       }
//   };
//
// - Conditional content is If(condition, then[, else]) (views or functions returning a View);
//   lists are ForEach(items, idOf, contentOf). State copies keep their storage by identity, so
//   capture `this` in actions freely; capture values (not `this`) in tasks that outlive a frame.
// - Colours: Color::red, Color::named("BMGreen", bundlePath), Color::rgb(…); hierarchical
//   styles: HierarchicalStyle::secondary. Fonts: Font::headline, Font::system(11, FontWeight::semibold).
// - Custom modifiers: a type with `View body(const View& content) const`, applied with
//   .modifier(T{…}); its State members live with the modified view's identity.
// - Tests: ViewHarness inspector(HeaderView{…}, {400, 60});   // renders on a virtual clock
//   inspector.findText("Done").tap(); inspector.findIdentifier("row").frame();
//   inspector.advance(0.3);  // timers, animations; inspector.writePNG(path);
//   (platform/ui/inspect/ViewHarness.h). Windows and headless programs own a ViewHost
//   (platform/ui/host/ViewHost.h): input events in, draw(cairo) and the cursor out.

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/url/URL.h"
#include "platform/ui/image/Image.h"
#include "platform/ui/views/detail/DescBlocks.h"
#include "platform/ui/views/Animation.h"
#include "platform/ui/views/Color.h"
#include "platform/ui/views/Environment.h"
#include "platform/ui/views/Font.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/Shapes.h"
#include "platform/ui/views/State.h"
#include "platform/ui/views/Styles.h"
#include "platform/ui/views/Text.h"
#include "platform/ui/views/Timer.h"
#include "platform/ui/views/ViewModifiers.h"

namespace platform::ui {

namespace detail {
// Left incomplete here: a shared_ptr to it can be stored, copied and moved without the definition.
struct ViewDesc;
// Named by View's converting constructor while still undefined. That works because the use depends
// on V, so the definition is needed only where the constructor is instantiated.
template <class V>
struct CustomDesc;
// Depends on M in the same way: modifier() names it, and it has to be complete by the time
// modifier() is instantiated.
template <class M>
struct CustomModifierDesc;
}  // namespace detail

// Declared ahead of the concept, which names View as the result of body(), while View's own
// constructor in turn is constrained by the concept.
class View;

// A program's view: a type with `View body() const` (State, ObservedObject, Binding members).
template <class V>
concept CustomViewType = requires(const V& v) {
    { v.body() } -> std::convertible_to<View>;
};

// Any view, type-erased (the AnyView of this layer): what bodies return and containers hold.
class View : public ViewModifiers<View> {
  public:
    View();  // EmptyView
    View(const Text& text);
    View(const Image& image);
    View(const Shape& shape);
    View(const Color& color);
    // Implicit, so a program's view can stand wherever a View is expected, such as in a children
    // list or a return statement. The concept calls body() on a const reference, so a type whose
    // body() is not const does not qualify. The view is taken by value and moved into its
    // description, so the caller's object need not outlive the call.
    template <class V>
    requires(CustomViewType<V> && !std::same_as<std::decay_t<V>, View>) View(V view)
        : desc_(detail::makeDesc<detail::CustomDesc<V>>(std::move(view))) {}
    // Explicit, so that a bare description pointer never turns into a view by accident in an
    // overloaded call.
    explicit View(std::shared_ptr<const detail::ViewDesc> desc) : desc_(std::move(desc)) {}

    // Returns a reference to the member, which is valid only while this View lives; copy the
    // pointer to keep the description longer.
    const std::shared_ptr<const detail::ViewDesc>& desc() const { return desc_; }
    // "Text", "VStack", "HeaderView" …
    std::string typeName() const;

  private:
    // Copies of a View share this one description. It is const so that a modifier can wrap it
    // without disturbing other views that hold the same pointer.
    std::shared_ptr<const detail::ViewDesc> desc_;
};

// What a geometry reader's content is given.
struct GeometryProxy {
    Size size;
    Rect frameInRoot;  // in the root view's coordinates
};

// An aggregate, so call sites can use designated initialisers. C++ requires these in declaration
// order, so alignment must stay before spacing or existing calls stop compiling. An omitted field
// keeps its default: {.spacing = 8} still centres.
struct VStackOptions {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing;  // nil: the pairwise default (ui-facts §1.3)
};
// Mirrors VStackOptions, with the alignment on the vertical axis because the row itself runs
// horizontally. Its field order matters to call sites in the same way.
struct HStackOptions {
    VerticalAlignment alignment = VerticalAlignment::center;
    // nullopt leaves the spacing unstated, which is different from 0, a request for no gap.
    std::optional<double> spacing;
};
// Children overlap instead of following one another, so there is one alignment covering both axes
// and no spacing.
struct ZStackOptions {
    Alignment alignment = Alignment::center;
};

View EmptyView();
// A braced list of children is copied into the vector, since initializer_list elements are const.
// That is cheap because each copied View only shares its description.
View VStack(std::vector<View> children);
View VStack(const VStackOptions& options, std::vector<View> children);
View HStack(std::vector<View> children);
View HStack(const HStackOptions& options, std::vector<View> children);
View ZStack(std::vector<View> children);
View ZStack(const ZStackOptions& options, std::vector<View> children);
View Group(std::vector<View> children);
// AnyView(_:): every View is already type-erased; kept for the shape of the code.
inline View AnyView(View view) { return view; }

// if/else in a body. The branches keep separate identities (state is not shared between them).
View If(bool condition, View then, View otherwise = EmptyView());
// The overload above receives views already built, so both branches are evaluated before the call
// whatever the condition is. Code that is valid only when the condition holds, such as reading an
// optional, therefore cannot be written there; a function puts the building off until it is
// called. An omitted otherwise arrives as an empty std::function, which must be tested before it
// is called.
View If(bool condition, const std::function<View()>& then, const std::function<View()>& otherwise = {});

namespace detail {
// The vectors run in parallel: ids[i] identifies children[i], so they must have the same length.
// ForEach ensures this by appending to both in each pass.
View makeForEach(std::vector<AnyId> ids, std::vector<View> children);
// The inputs arrive with their type erased. equalInputs casts both pointers to the type named by
// inputsType, so it may be called only on two inputs of that same type; compare the types first.
View makeGeometryReader(std::function<View(const GeometryProxy&)> content, std::shared_ptr<const void> inputs,
                        const std::type_info& inputsType, bool (*equalInputs)(const void*, const void*));
}

// ForEach(data, id: idOf) { contentOf($0) }: one child per element, identified by idOf(element)
// (a hashable value: an object's address gives object identity).
template <class Range, class IdOf, class ContentOf>
View ForEach(const Range& data, IdOf idOf, ContentOf contentOf) {
    // Both vectors are filled before this returns, so data itself need not outlive the call. A
    // contentOf result that keeps a reference to its element does need the element to live on.
    std::vector<AnyId> ids;
    std::vector<View> children;
    for (const auto& element : data) {
        // Ids are taken as they come, with no check for duplicates in this loop, so idOf should
        // give a distinct id for each element. For data {10, 20} with an idOf that returns its
        // argument, ids becomes {10, 20} beside two children; empty data gives two empty vectors.
        ids.emplace_back(idOf(element));
        children.emplace_back(contentOf(element));
    }
    return detail::makeForEach(std::move(ids), std::move(children));
}
// ForEach(data) where the elements are their own ids.
template <class Range, class ContentOf>
View ForEach(const Range& data, ContentOf contentOf) {
    // The lambda returns the element by value, so each id is a copy and holds no reference into
    // data. The element type must be one that AnyId can be built from.
    return ForEach(data, [](const auto& element) { return element; }, std::move(contentOf));
}

View ScrollView(View content);
View ScrollView(Axes axes, bool showsIndicators, View content);
// Two std::function objects cannot be compared with each other, so this form offers nothing to
// tell an unchanged reader by. The overload below adds comparable inputs for that purpose.
View GeometryReader(std::function<View(const GeometryProxy&)> content);
// A reader whose content depends only on `inputs` and the proxy: made again with equal inputs
// (a row's body run again for another reason), it keeps the content it has.
template <class Inputs, class Content>
    requires std::equality_comparable<Inputs> && std::invocable<const Content&, const Inputs&, const GeometryProxy&>
View GeometryReader(Inputs inputs, Content content) {
    // One allocation serves two owners: the closure reads the inputs through it, and the reader
    // holds it for comparison. Both therefore see the same values, and the inputs live as long as
    // either of them.
    auto kept = detail::makeDesc<Inputs>(std::move(inputs));
    // Only inputs take part in the comparison, not what content captures. If content captures a
    // width and the reader is made again with inputs 3 and 3 but another width, the inputs still
    // compare equal, so whatever affects the result belongs in Inputs. The comparing lambda
    // captures nothing because it has to convert to a plain function pointer.
    return detail::makeGeometryReader(
        [kept, content = std::move(content)](const GeometryProxy& proxy) { return View(content(*kept, proxy)); },
        kept, typeid(Inputs),
        [](const void* a, const void* b) { return *static_cast<const Inputs*>(a) == *static_cast<const Inputs*>(b); });
}

// nullopt states no minimum, which is not the same as passing 0.
View Spacer(std::optional<double> minLength = std::nullopt);
View Divider();

// Controls.
View Button(const LocalizedStringKey& title, std::function<void()> action);
// The order of arguments selects the overload: the action comes first when the label is a view,
// and last when the title is a string key.
View Button(std::function<void()> action, View label);
// Button(_:systemImage:action:)
View Button(const LocalizedStringKey& title, const std::string& systemImage, std::function<void()> action);
View Link(const LocalizedStringKey& title, const foundation::URL& destination);
View Link(const foundation::URL& destination, View label);
// The field works on the caller's string through the binding instead of holding its own text.
// onSubmit defaults to an empty std::function, so it has to be tested before being called.
View TextField(const LocalizedStringKey& placeholder, Binding<std::string> text,
               std::function<void()> onSubmit = {});
View ProgressView();  // indeterminate: a spinner (circular) or an animated bar (linear style)
// value is counted in units of total: 30 with a total of 120 stands for a quarter, and with the
// default total the value is itself the fraction. nullopt means the progress is unknown, whereas 0
// is a known progress of nothing.
View ProgressView(std::optional<double> value, double total = 1.0);
View Label(const LocalizedStringKey& title, const std::string& systemImage);
View Label(View title, View icon);

// Opening links (Link, openURL): through GIO's default handler unless a test records them.
void openURL(const std::string& url);
// Sets what openURL does instead (nothing: GIO again); returns the previous handler.
std::function<void(const std::string&)> setOpenURLHandler(std::function<void(const std::string&)> handler);

namespace detail {
// The modifier constructors the ViewModifiers templates forward to.
View frame(View v, std::optional<double> w, std::optional<double> h, Alignment a);
// Has its own name instead of overloading frame, and takes the whole options struct, so minimum,
// ideal and maximum sizes travel together.
View flexibleFrame(View v, const FlexibleFrame& f);
// Called in two ways: with edges and perhaps a length, or with insets alone. The modifiers below
// never fill in both edges and insets.
View padding(View v, std::optional<Edges> edges, std::optional<double> length, std::optional<EdgeInsets> insets);
View background(View v, View b, Alignment a);
View backgroundShape(View v, const ShapeStyle& style, const Shape& shape);
View overlay(View v, View o, Alignment a);
View fixedSize(View v, bool h, bool vertical);
View layoutPriority(View v, double p);
View aspectRatio(View v, std::optional<double> ratio, ContentMode mode);
View offset(View v, double x, double y);
View scale(View v, double x, double y, UnitPoint anchor);
View hidden(View v);
View identity(View v, AnyId id);
// T is deduced from value alone. type_identity_t keeps set out of deduction, because a lambda is
// not itself a function pointer and deduction from it would fail; with T known, a lambda without
// captures converts. name is a bare pointer, and the callers in this header pass string literals,
// which never expire.
template <class T>
View environmentValue(View v, const char* name, T value, std::type_identity_t<void (*)(EnvironmentValues&, const T&)> set,
                      bool showsValue);
// For changes that do not fit a value with a plain setter. It owns its name and a std::function,
// so the change may capture state.
View namedEnvironment(View v, std::string name, std::function<void(EnvironmentValues&)> change);
View opacity(View v, double o);
// nullopt is what clipped() passes, meaning the view's own bounds and no particular shape.
View clip(View v, std::optional<Shape> shape);
View contentShape(View v, const Shape& shape);
View allowsHitTesting(View v, bool enabled);
View tap(View v, int count, std::function<void()> action);
View hover(View v, std::function<void(bool)> action);
View help(View v, const LocalizedStringKey& text);
// Serves both popover modifiers. One gives an optional preferred edge and leaves arrowEdges at
// none; the other gives the permitted edges and passes nullopt for edge.
View popover(View v, const Binding<bool>& presented, std::optional<Edge> edge, std::function<View()> content,
             Edges arrowEdges = Edges::none);
View accessibilityLabel(View v, const LocalizedStringKey& label);
View accessibilityIdentifier(View v, std::string identifier);
View transition(View v, const AnyTransition& t);
View animation(View v, std::optional<Animation> a, AnyId value);
View appear(View v, std::function<void()> action);
View disappear(View v, std::function<void()> action);
// id decides when the work restarts. The modifiers that take no id pass a default-constructed
// AnyId, so nothing about the id changes between updates.
View task(View v, AnyId id, concurrency::TaskPriority priority, TaskBody body);
View change(View v, AnyId value, std::function<void(const AnyId&)> action);
View receive(View v, double interval, std::function<void()> action);
// Takes no View parameter, unlike its neighbours, because the description already contains the
// modified view.
View customModifier(std::shared_ptr<const ViewDesc> desc);
std::string describe(double value);
}  // namespace detail

// ---- ViewModifiers, forwarding to the constructors above ----

template <class Self>
View ViewModifiers<Self>::asView() const {
    // A View is returned as a copy that shares its description; any other Self is copied into a
    // new View through the matching constructor. The casts are valid only if Self really derives
    // from ViewModifiers<Self>, so a program's view must name itself in its base.
    if constexpr (std::is_same_v<Self, View>)
        return static_cast<const View&>(*this);
    else
        return View(static_cast<const Self&>(*this));
}

// Like the modifiers after it, this wraps the view and leaves the original as it was, so the
// result must be used. Order matters, because each call wraps what came before:
// .padding(8).background(c) puts the background behind the padded area, and the reverse order
// leaves the padding outside it.
template <class Self>
View ViewModifiers<Self>::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    return detail::frame(asView(), width, height, alignment);
}
template <class Self>
View ViewModifiers<Self>::frame(const FlexibleFrame& f) const {
    return detail::flexibleFrame(asView(), f);
}
// The length stays nullopt, so the default amount is decided in detail::padding and not repeated
// here.
template <class Self>
View ViewModifiers<Self>::padding() const {
    return detail::padding(asView(), Edges::all, std::nullopt, std::nullopt);
}
template <class Self>
View ViewModifiers<Self>::padding(double length) const {
    return detail::padding(asView(), Edges::all, length, std::nullopt);
}
// Leaving out length asks for the same default as padding(), but only on the given edges.
// padding(Edges::all, 8) makes the same call as padding(8).
template <class Self>
View ViewModifiers<Self>::padding(Edges edges, std::optional<double> length) const {
    return detail::padding(asView(), edges, length, std::nullopt);
}
// The insets carry their own lengths, so edges and length are both left unset.
template <class Self>
View ViewModifiers<Self>::padding(EdgeInsets insets) const {
    return detail::padding(asView(), std::nullopt, std::nullopt, insets);
}
template <class Self>
View ViewModifiers<Self>::background(const View& b, Alignment alignment) const {
    return detail::background(asView(), b, alignment);
}
template <class Self>
View ViewModifiers<Self>::background(const ShapeStyle& style, const Shape& shape) const {
    return detail::backgroundShape(asView(), style, shape);
}
template <class Self>
View ViewModifiers<Self>::overlay(const View& o, Alignment alignment) const {
    return detail::overlay(asView(), o, alignment);
}
template <class Self>
View ViewModifiers<Self>::fixedSize() const {
    return detail::fixedSize(asView(), true, true);
}
template <class Self>
View ViewModifiers<Self>::fixedSize(bool horizontal, bool vertical) const {
    return detail::fixedSize(asView(), horizontal, vertical);
}
template <class Self>
View ViewModifiers<Self>::layoutPriority(double priority) const {
    return detail::layoutPriority(asView(), priority);
}
template <class Self>
View ViewModifiers<Self>::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    return detail::aspectRatio(asView(), ratio, mode);
}
// Without a ratio, the view's own proportions are kept and mode alone says whether to fit or fill.
template <class Self>
View ViewModifiers<Self>::aspectRatio(ContentMode mode) const {
    return detail::aspectRatio(asView(), std::nullopt, mode);
}
// Makes exactly the same call as aspectRatio(ContentMode::fit).
template <class Self>
View ViewModifiers<Self>::scaledToFit() const {
    return detail::aspectRatio(asView(), std::nullopt, ContentMode::fit);
}
template <class Self>
View ViewModifiers<Self>::scaledToFill() const {
    return detail::aspectRatio(asView(), std::nullopt, ContentMode::fill);
}
template <class Self>
View ViewModifiers<Self>::offset(double x, double y) const {
    return detail::offset(asView(), x, y);
}
// Uses one factor for both axes, so scaleEffect(0.5) makes the same call as scaleEffect(0.5, 0.5).
template <class Self>
View ViewModifiers<Self>::scaleEffect(double s, UnitPoint anchor) const {
    return detail::scale(asView(), s, s, anchor);
}
template <class Self>
View ViewModifiers<Self>::scaleEffect(double x, double y, UnitPoint anchor) const {
    return detail::scale(asView(), x, y, anchor);
}
template <class Self>
View ViewModifiers<Self>::hidden() const {
    return detail::hidden(asView());
}
template <class Self>
View ViewModifiers<Self>::id(AnyId identity) const {
    return detail::identity(asView(), std::move(identity));
}
// Each environment modifier keeps its value in its description and sets it with a plain
// function: no closure on the heap per modifier.
template <class Self>
View ViewModifiers<Self>::font(const Font& f) const {
    // The font is stored beside the setter and handed back to it as v. Capturing f in the lambda
    // instead would stop it converting to a function pointer.
    return detail::environmentValue(asView(), "font", f, [](EnvironmentValues& e, const Font& v) { e.font = v; }, true);
}
// nullopt is assigned like any other value, so it clears a weight inherited from an enclosing view
// instead of leaving it alone.
template <class Self>
View ViewModifiers<Self>::fontWeight(std::optional<FontWeight> w) const {
    return detail::environmentValue(
        asView(), "fontWeight", w, [](EnvironmentValues& e, const std::optional<FontWeight>& v) { e.fontWeight = v; },
        false);
}
// The flag is assigned in both directions, so bold(false) undoes an inherited bold. The name
// differs by flag, which lets the two cases be told apart in the description.
template <class Self>
View ViewModifiers<Self>::bold(bool active) const {
    return detail::environmentValue(
        asView(), active ? "bold" : "bold(false)", active, [](EnvironmentValues& e, const bool& v) { e.bold = v; },
        false);
}
template <class Self>
View ViewModifiers<Self>::foregroundStyle(const ShapeStyle& style) const {
    return detail::environmentValue(
        asView(), "foregroundStyle", style,
        [](EnvironmentValues& e, const ShapeStyle& v) { e.foregroundStyle = v; }, false);
}
// Writes the same field as foregroundStyle, so whichever setter runs later replaces the other's
// result. The description holds the Color itself, and the conversion to ShapeStyle happens when
// the setter runs.
template <class Self>
View ViewModifiers<Self>::foregroundColor(const Color& color) const {
    return detail::environmentValue(
        asView(), "foregroundColor", color,
        [](EnvironmentValues& e, const Color& v) { e.foregroundStyle = ShapeStyle(v); }, true);
}
template <class Self>
View ViewModifiers<Self>::tint(const Color& color) const {
    return detail::environmentValue(asView(), "tint", color, [](EnvironmentValues& e, const Color& v) { e.tint = v; },
                                    true);
}
// Passing nullopt removes an inherited limit, because the optional is assigned as it stands.
template <class Self>
View ViewModifiers<Self>::lineLimit(std::optional<int> lines) const {
    return detail::environmentValue(
        asView(), "lineLimit", lines, [](EnvironmentValues& e, const std::optional<int>& v) { e.lineLimit = v; },
        false);
}
template <class Self>
View ViewModifiers<Self>::truncationMode(TruncationMode mode) const {
    return detail::environmentValue(
        asView(), "truncationMode", mode,
        [](EnvironmentValues& e, const TruncationMode& v) { e.truncationMode = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::minimumScaleFactor(double factor) const {
    return detail::environmentValue(
        asView(), "minimumScaleFactor", factor,
        [](EnvironmentValues& e, const double& v) { e.minimumScaleFactor = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::multilineTextAlignment(TextAlignment alignment) const {
    return detail::environmentValue(
        asView(), "multilineTextAlignment", alignment,
        [](EnvironmentValues& e, const TextAlignment& v) { e.multilineTextAlignment = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::lineSpacing(double spacing) const {
    return detail::environmentValue(
        asView(), "lineSpacing", spacing, [](EnvironmentValues& e, const double& v) { e.lineSpacing = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::disabled(bool disabled) const {
    return detail::environmentValue(
        asView(), disabled ? "disabled" : "disabled(false)", disabled,
        [](EnvironmentValues& e, const bool& v) {
            // Disabling only accumulates: the setter can turn isEnabled off but never back on.
            // Inside a disabled(true) container, a child's disabled(false) leaves the flag false,
            // so a child cannot re-enable itself. Assigning !v here would break that.
            if (v) e.isEnabled = false;
        },
        false);
}
template <class Self>
View ViewModifiers<Self>::buttonStyle(ButtonStyle style) const {
    return detail::environmentValue(
        asView(), "buttonStyle", style, [](EnvironmentValues& e, const ButtonStyle& v) { e.buttonStyle = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::controlSize(ControlSize size) const {
    return detail::environmentValue(
        asView(), "controlSize", size, [](EnvironmentValues& e, const ControlSize& v) { e.controlSize = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::textFieldStyle(TextFieldStyle style) const {
    return detail::environmentValue(
        asView(), "textFieldStyle", style,
        [](EnvironmentValues& e, const TextFieldStyle& v) { e.textFieldStyle = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::progressViewStyle(ProgressViewStyle style) const {
    return detail::environmentValue(
        asView(), "progressViewStyle", style,
        [](EnvironmentValues& e, const ProgressViewStyle& v) { e.progressViewStyle = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::labelStyle(LabelStyle style) const {
    return detail::environmentValue(
        asView(), "labelStyle", style, [](EnvironmentValues& e, const LabelStyle& v) { e.labelStyle = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::imageScale(ImageScale scale) const {
    return detail::environmentValue(
        asView(), "imageScale", scale, [](EnvironmentValues& e, const ImageScale& v) { e.imageScale = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::textSelection(TextSelectability selectability) const {
    return detail::environmentValue(
        asView(), "textSelection", selectability,
        [](EnvironmentValues& e, const TextSelectability& v) { e.textSelection = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::scrollContentBackground(Visibility visibility) const {
    return detail::environmentValue(
        asView(), "scrollContentBackground", visibility,
        [](EnvironmentValues& e, const Visibility& v) { e.scrollContentBackground = v; }, false);
}
template <class Self>
View ViewModifiers<Self>::colorScheme(ColorScheme scheme) const {
    return detail::environmentValue(
        asView(), "colorScheme", scheme, [](EnvironmentValues& e, const ColorScheme& v) { e.colorScheme = v; }, false);
}
template <class Self>
template <class T, class V>
View ViewModifiers<Self>::environment(T EnvironmentValues::*member, V value) const {
    // The member pointer is known only at run time, and a setter without captures has nowhere to
    // keep it. It therefore travels with the value in this struct, which becomes the T of
    // environmentValue.
    struct Member {
        T EnvironmentValues::*member;
        T value;
    };
    // T comes from the member and V from the argument, so the two may differ: for a double member,
    // an int 8 is converted to 8.0 once, here, before it is stored. The setter then assigns
    // through the stored member pointer.
    return detail::environmentValue(
        asView(), "environment", Member{member, T(std::move(value))},
        [](EnvironmentValues& e, const Member& v) { e.*v.member = v.value; }, false);
}
// The closure goes along as a std::function, so unlike the setters above it may capture. The name
// is the caller's own and is moved in with it.
template <class Self>
View ViewModifiers<Self>::transformEnvironment(std::string name, std::function<void(EnvironmentValues&)> change) const {
    return detail::namedEnvironment(asView(), std::move(name), std::move(change));
}
template <class Self>
View ViewModifiers<Self>::opacity(double o) const {
    return detail::opacity(asView(), o);
}
template <class Self>
View ViewModifiers<Self>::clipped() const {
    return detail::clip(asView(), std::nullopt);
}
template <class Self>
View ViewModifiers<Self>::clipShape(const Shape& shape) const {
    return detail::clip(asView(), shape);
}
// This is a clip to a rounded rectangle, so it also cuts off content that reaches beyond the
// view's bounds, not just the corners.
template <class Self>
View ViewModifiers<Self>::cornerRadius(double radius) const {
    return detail::clip(asView(), RoundedRectangle(radius));
}
template <class Self>
View ViewModifiers<Self>::contentShape(const Shape& shape) const {
    return detail::contentShape(asView(), shape);
}
template <class Self>
View ViewModifiers<Self>::allowsHitTesting(bool enabled) const {
    return detail::allowsHitTesting(asView(), enabled);
}
// Same as the counted form with a count of 1.
template <class Self>
View ViewModifiers<Self>::onTapGesture(std::function<void()> action) const {
    return detail::tap(asView(), 1, std::move(action));
}
template <class Self>
View ViewModifiers<Self>::onTapGesture(int count, std::function<void()> action) const {
    return detail::tap(asView(), count, std::move(action));
}
template <class Self>
View ViewModifiers<Self>::onHover(std::function<void(bool)> action) const {
    return detail::hover(asView(), std::move(action));
}
template <class Self>
View ViewModifiers<Self>::help(const LocalizedStringKey& text) const {
    return detail::help(asView(), text);
}
template <class Self>
View ViewModifiers<Self>::popover(const Binding<bool>& isPresented, std::optional<Edge> arrowEdge,
                                  std::function<View()> content) const {
    return detail::popover(asView(), isPresented, arrowEdge, std::move(content));
}
// Chosen over the previous overload by the argument type, Edges instead of an optional Edge. The
// edges go last in the detail call, after content, and the single preferred edge stays unset.
template <class Self>
View ViewModifiers<Self>::popover(const Binding<bool>& isPresented, Edges arrowEdges,
                                  std::function<View()> content) const {
    return detail::popover(asView(), isPresented, std::nullopt, std::move(content), arrowEdges);
}
template <class Self>
View ViewModifiers<Self>::accessibilityLabel(const LocalizedStringKey& label) const {
    return detail::accessibilityLabel(asView(), label);
}
template <class Self>
View ViewModifiers<Self>::accessibilityIdentifier(std::string identifier) const {
    return detail::accessibilityIdentifier(asView(), std::move(identifier));
}
template <class Self>
View ViewModifiers<Self>::transition(const AnyTransition& t) const {
    return detail::transition(asView(), t);
}
// value is erased to an AnyId, so T must be a type AnyId accepts. It serves only to detect a
// change and is not itself animated.
template <class Self>
template <class T>
View ViewModifiers<Self>::animation(std::optional<Animation> a, const T& value) const {
    return detail::animation(asView(), a, AnyId(value));
}
template <class Self>
View ViewModifiers<Self>::onAppear(std::function<void()> action) const {
    return detail::appear(asView(), std::move(action));
}
template <class Self>
View ViewModifiers<Self>::onDisappear(std::function<void()> action) const {
    return detail::disappear(asView(), std::move(action));
}
// The empty id is the same on each rebuild, so running the body again does not by itself restart
// the task. Use an overload with an id when the work depends on a value.
template <class Self>
View ViewModifiers<Self>::task(TaskBody body) const {
    return detail::task(asView(), AnyId(), concurrency::TaskPriority::userInitiated, std::move(body));
}
template <class Self>
View ViewModifiers<Self>::task(concurrency::TaskPriority priority, TaskBody body) const {
    return detail::task(asView(), AnyId(), priority, std::move(body));
}
template <class Self>
template <class T>
View ViewModifiers<Self>::task(const T& id, concurrency::TaskPriority priority, TaskBody body) const {
    return detail::task(asView(), AnyId(id), priority, std::move(body));
}
// A TaskPriority passed first with a body selects the non-template overload, which wins the tie,
// so it is taken as the priority and not as an id.
template <class Self>
template <class T>
View ViewModifiers<Self>::task(const T& id, TaskBody body) const {
    return detail::task(asView(), AnyId(id), concurrency::TaskPriority::userInitiated, std::move(body));
}
// The value is stored erased, so the typed action is wrapped in a closure that takes an AnyId and
// recovers the T before calling it.
template <class Self>
template <class T>
View ViewModifiers<Self>::onChange(const T& value, std::function<void(const T&)> action) const {
    return detail::change(asView(), AnyId(value), [action = std::move(action)](const AnyId& v) {
        // get yields a pointer that is tested before use, so when no T can be recovered the action
        // is skipped.
        if (const T* typed = v.get<T>()) action(*typed);
    });
}
// Only the interval is taken from the publisher, so two timers with equal intervals have the same
// effect here.
template <class Self>
View ViewModifiers<Self>::onReceive(const TimerPublisher& timer, std::function<void()> action) const {
    return detail::receive(asView(), timer.interval(), std::move(action));
}
// The modified view is stored next to the modifier in one description, to serve as the content its
// body receives. The modifier is moved in, so the caller's copy plays no further part.
template <class Self>
template <class M>
View ViewModifiers<Self>::modifier(M m) const {
    return detail::customModifier(detail::makeDesc<detail::CustomModifierDesc<M>>(std::move(m), asView()));
}

// These declarations stop each source file from instantiating the modifiers for the built-in types
// again. Each needs one matching explicit instantiation definition in a single .cpp file, or
// linking fails; add both when extending the list. Modifiers that are templates themselves, such
// as onChange and modifier, are not covered and are instantiated where they are used, as are those
// of programs' own views.
extern template class ViewModifiers<View>;
extern template class ViewModifiers<Image>;
extern template class ViewModifiers<Text>;
extern template class ViewModifiers<Color>;
extern template class ViewModifiers<Shape>;

}  // namespace platform::ui

#include "platform/ui/views/detail/ViewDesc.h"
