/*
 * Builds the styled runs behind a text value and lets copies share them until one is changed. Each
 * constructor turns its source into runs, looking localized keys up at once, so a later modifier
 * works on finished strings. Code that changes runs or key first goes through owned(), which
 * detaches shared content; the readers use the pointer directly and accept a null one as empty
 * text. Modifiers fill in only what a run has not set, so the call nearest the text wins.
 */
#include "platform/ui/views/Text.h"

#include <algorithm>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/localization/Localization.h"

namespace platform::ui {

std::string LocalizedStringKey::resolved() const {
    return foundation::localizedString(foundation::Bundle::main(), key_);
}

Text::Text(const LocalizedStringKey& key) {
    Content& c = owned();
    c.key = key.key();
    c.runs.push_back(Run{key.resolved()});
}

Text::Text(const LocalizedStringKey& key, const std::filesystem::path& bundle, std::string_view table) {
    Content& c = owned();
    c.key = key.key();
    // An empty path selects the main bundle, so a caller can name a table without naming a bundle.
    if (bundle.empty()) {
        c.runs.push_back(Run{foundation::localizedString(foundation::Bundle::main(), key.key(), {}, table)});
    } else {
        c.runs.push_back(Run{foundation::localizedString(foundation::Bundle(bundle), key.key(), {}, table)});
    }
}

Text::Text(const foundation::AttributedString& attributed) {
    Content& c = owned();
    attributed.visitRuns([&](const foundation::AttributedString::Range& range, const foundation::AttributeContainer& attributes) {
        // Ranges are half open: lower 3 and upper 5 take two bytes starting at offset 3.
        Run r{attributed.string().substr(range.lower, range.upper - range.lower)};
        if (attributes.foregroundColor) r.foreground = Color::from(*attributes.foregroundColor);
        if (attributes.backgroundColor) r.background = Color::from(*attributes.backgroundColor);
        c.runs.push_back(std::move(r));
    });
}

Text Text::verbatim(std::string string) {
    Text t;
    t.owned().runs.push_back(Run{std::move(string)});
    return t;
}

Text::Content& Text::owned() {
    // Without content a fresh one is made; with other holders it is cloned, so their texts keep
    // the old runs; a sole holder changes its own in place.
    if (!content_)
        content_ = std::make_shared<Content>();
    else if (content_.use_count() != 1)
        content_ = std::make_shared<Content>(*content_);
    return *content_;
}

std::span<const Text::Run> Text::runs() const {
    if (!content_) return {};
    return {content_->runs.data(), content_->runs.size()};
}

const std::string& Text::key() const {
    static const std::string none;
    return content_ ? content_->key : none;
}

bool operator==(const Text& a, const Text& b) {
    // Catches copies that still share content, and two texts without any, before runs are compared
    // one by one.
    if (a.content_ == b.content_) return true;
    return std::ranges::equal(a.runs(), b.runs()) && a.key() == b.key();
}

// The copy is a temporary, so the call lands in the && overload, where owned() clones the content
// still shared with this text.
Text Text::font(const Font& font) const& { return Text(*this).font(font); }
Text Text::font(const Font& font) && {
    for (auto& run : owned().runs)
        if (!run.font) run.font = font;
    return std::move(*this);
}

Text Text::fontWeight(std::optional<FontWeight> weight) const& { return Text(*this).fontWeight(weight); }
Text Text::fontWeight(std::optional<FontWeight> weight) && {
    for (auto& run : owned().runs)
        if (!run.weight) run.weight = weight;
    return std::move(*this);
}

Text Text::bold(bool active) const& { return Text(*this).bold(active); }
Text Text::bold(bool active) && {
    // Flags only accumulate: bold(false) leaves an already bold run bold.
    for (auto& run : owned().runs) run.bold = run.bold || active;
    return std::move(*this);
}

Text Text::italic(bool active) const& { return Text(*this).italic(active); }
Text Text::italic(bool active) && {
    for (auto& run : owned().runs) run.italic = run.italic || active;
    return std::move(*this);
}

Text Text::foregroundColor(const Color& color) const& { return Text(*this).foregroundColor(color); }
Text Text::foregroundColor(const Color& color) && {
    for (auto& run : owned().runs)
        if (!run.foreground) run.foreground = color;
    return std::move(*this);
}

Text operator+(const Text& a, const Text& b) {
    Text t = a;
    Text::Content& c = t.owned();
    // A joined text comes from no single key. The runs of b are fetched after owned() has detached
    // t, so a + a reads from the old content and not from the list being grown.
    c.key.clear();
    const auto more = b.runs();
    c.runs.insert(c.runs.end(), more.begin(), more.end());
    return t;
}

std::string Text::string() const {
    std::string s;
    for (const auto& run : runs()) s += run.string;
    return s;
}

}  // namespace platform::ui
