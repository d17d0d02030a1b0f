#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/foundation/attributed/AttributedString.h"
#include "platform/ui/views/Color.h"
#include "platform/ui/views/Font.h"
#include "platform/ui/views/ViewModifiers.h"

namespace platform::ui {

// A key of a bundle's string table; Text shows the key itself when the table has no entry.
class LocalizedStringKey {
  public:
    LocalizedStringKey(const char* key) : key_(key) {}
    LocalizedStringKey(std::string key) : key_(std::move(key)) {}
    LocalizedStringKey(std::string_view key) : key_(key) {}
    const std::string& key() const { return key_; }
    // The text of the key in the main bundle's default table.
    std::string resolved() const;
    friend bool operator==(const LocalizedStringKey&, const LocalizedStringKey&) = default;

  private:
    std::string key_;
};

// Text("key") looks the key up (main bundle, default table); Text::verbatim shows the string
// as it is; Text(attributedString) keeps the runs' colours. Text's own modifiers return Text,
// so texts can be joined with +.
class Text : public ViewModifiers<Text> {
  public:
    struct Run {
        std::string string;
        std::optional<Font> font;
        std::optional<FontWeight> weight;
        bool bold = false;
        bool italic = false;
        std::optional<Color> foreground;
        std::optional<Color> background;
        friend bool operator==(const Run&, const Run&) = default;
    };

    explicit Text(const LocalizedStringKey& key);
    Text(const LocalizedStringKey& key, const std::filesystem::path& bundle, std::string_view table = {});
    explicit Text(const foundation::AttributedString& attributed);
    static Text verbatim(std::string string);

    // On a temporary (Text::verbatim(s).font(f)) these change it in place instead of copying it.
    Text font(const Font& font) const&;
    Text font(const Font& font) &&;
    Text fontWeight(std::optional<FontWeight> weight) const&;
    Text fontWeight(std::optional<FontWeight> weight) &&;
    Text bold(bool active = true) const&;
    Text bold(bool active = true) &&;
    Text italic(bool active = true) const&;
    Text italic(bool active = true) &&;
    Text foregroundColor(const Color& color) const&;
    Text foregroundColor(const Color& color) &&;
    Text foregroundStyle(const Color& color) const& { return foregroundColor(color); }
    Text foregroundStyle(const Color& color) && { return std::move(*this).foregroundColor(color); }
    using ViewModifiers<Text>::foregroundStyle;

    friend Text operator+(const Text& a, const Text& b);

    // The text shown, runs joined.
    std::string string() const;
    std::span<const Run> runs() const;
    // The key it was made from, for inspection; empty for verbatim and attributed text.
    const std::string& key() const;

    friend bool operator==(const Text& a, const Text& b);

  private:
    struct Content {
        boost::container::small_vector<Run, 1> runs;  // mostly one: no list of its own on the heap
        std::string key;
    };
    Text() = default;
    // The runs and key to change: this text's own, copied first if another text shares them.
    Content& owned();

    // Shared between copies (a body's texts are copied into their views), never changed while
    // shared.
    std::shared_ptr<Content> content_;
};

}  // namespace platform::ui
