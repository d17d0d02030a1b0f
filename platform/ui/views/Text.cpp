#include "platform/ui/views/Text.h"

#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/localization/Localization.h"

namespace platform::ui {

std::string LocalizedStringKey::resolved() const {
    return foundation::localizedString(foundation::Bundle::main(), key_);
}

Text::Text(const LocalizedStringKey& key) : key_(key.key()) {
    runs_.push_back(Run{key.resolved()});
}

Text::Text(const LocalizedStringKey& key, const std::filesystem::path& bundle, std::string_view table)
    : key_(key.key()) {
    if (bundle.empty()) {
        runs_.push_back(Run{foundation::localizedString(foundation::Bundle::main(), key.key(), {}, table)});
    } else {
        runs_.push_back(Run{foundation::localizedString(foundation::Bundle(bundle), key.key(), {}, table)});
    }
}

Text::Text(const foundation::AttributedString& attributed) {
    for (const auto& run : attributed.runs()) {
        Run r{attributed.string().substr(run.range.lower, run.range.upper - run.range.lower)};
        if (run.attributes.foregroundColor) r.foreground = Color::from(*run.attributes.foregroundColor);
        if (run.attributes.backgroundColor) r.background = Color::from(*run.attributes.backgroundColor);
        runs_.push_back(std::move(r));
    }
}

Text Text::verbatim(std::string string) {
    Text t;
    t.runs_.push_back(Run{std::move(string)});
    return t;
}

Text Text::font(const Font& font) const {
    Text t = *this;
    for (auto& run : t.runs_)
        if (!run.font) run.font = font;
    return t;
}

Text Text::fontWeight(std::optional<FontWeight> weight) const {
    Text t = *this;
    for (auto& run : t.runs_)
        if (!run.weight) run.weight = weight;
    return t;
}

Text Text::bold(bool active) const {
    Text t = *this;
    for (auto& run : t.runs_) run.bold = run.bold || active;
    return t;
}

Text Text::italic(bool active) const {
    Text t = *this;
    for (auto& run : t.runs_) run.italic = run.italic || active;
    return t;
}

Text Text::foregroundColor(const Color& color) const {
    Text t = *this;
    for (auto& run : t.runs_)
        if (!run.foreground) run.foreground = color;
    return t;
}

Text operator+(const Text& a, const Text& b) {
    Text t = a;
    t.key_.clear();
    t.runs_.insert(t.runs_.end(), b.runs_.begin(), b.runs_.end());
    return t;
}

std::string Text::string() const {
    std::string s;
    for (const auto& run : runs_) s += run.string;
    return s;
}

}  // namespace platform::ui
