#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/views/Environment.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/Text.h"

using PangoLayout = struct _PangoLayout;
using PangoContext = struct _PangoContext;
using PangoFontMap = struct _PangoFontMap;

namespace platform::ui::layout {

// One run of a text as it will be laid out: its characters, its font and its colours (colours
// of the run's own, resolved; nil takes the view's foreground when painted).
struct ResolvedRun {
    std::string string;
    Font font = Font::body;
    bool italic = false;
    std::optional<RGBA> foreground;
    std::optional<RGBA> background;
};

struct TextRequest {
    std::vector<ResolvedRun> runs;
    std::optional<int> lineLimit;
    TruncationMode truncation = TruncationMode::tail;
    double minimumScaleFactor = 1.0;
    TextAlignment alignment = TextAlignment::leading;
    double lineSpacing = 0;
    double pixel = 0.5;  // sizes are rounded up to whole pixels of this length
};

// A measured text, kept for painting: the layout is already wrapped and truncated. Colours do
// not change a text's size, so measuring leaves them out (a text marked in other colours
// measures as the plain one); painting asks for the colours of its runs (TextMeasurer::coloured).
struct MeasuredText {
    Size size;
    PangoLayout* layout = nullptr;  // owned
    int lines = 0;
    double scale = 1.0;       // the font scale minimumScaleFactor chose
    double firstBaseline = 0;  // from the top
    bool truncated = false;
    MeasuredText() = default;
    MeasuredText(const MeasuredText&) = delete;
    MeasuredText& operator=(const MeasuredText&) = delete;
    ~MeasuredText();
    // The same layout with runs' colours, made when painted (the last few kept).
    mutable std::vector<std::pair<std::string, std::shared_ptr<const MeasuredText>>> colourings;
};

// The metrics the stack spacing rules use (ui-facts §1.3), for Inter at a size.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;  // positive
    double capHeight = 0;
    double leading = 0;
};
FontMetrics fontMetrics(const Font& font);

// The resolved font of a text in an environment: the environment's font (body when none),
// then its weight, bold and italic settings.
Font resolvedFont(const EnvironmentValues& environment, const Font* own = nullptr);

// A text with its fonts and options, and what it measured at the proposals asked so far.
struct TextEntry {
    TextRequest request;
    struct Measured {
        std::optional<double> width;
        std::optional<double> height;
        std::shared_ptr<const MeasuredText> text;
    };
    std::vector<Measured> measured;
};

// Measures texts with pango; results are cached by text, fonts, width and options.
// One per thread (pango's contexts are not shared between threads).
class TextMeasurer {
  public:
    static TextMeasurer& forThread();
    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    std::shared_ptr<const MeasuredText> measure(const TextRequest& request, std::optional<double> width,
                                                std::optional<double> height);
    // The cache entry of a text, which views keep so that further proposals skip the lookup.
    std::shared_ptr<TextEntry> entry(const TextRequest& request);
    // The entry's measurement, held by the entry (valid until it measures again).
    const std::shared_ptr<const MeasuredText>& measure(TextEntry& entry, std::optional<double> width,
                                                       std::optional<double> height);
    // `measured` (of `request`'s text) with the colours of the request's runs, for painting.
    std::shared_ptr<const MeasuredText> coloured(const std::shared_ptr<const MeasuredText>& measured,
                                                 const TextRequest& request);
    // A measured length as texts round it: up to whole pixels of `pixel`.
    static double roundedUp(double value, double pixel);
    std::size_t cacheSize() const { return cache_.size(); }
    std::size_t measurements() const { return measurements_; }
    PangoContext* context() const { return context_; }

  private:
    std::shared_ptr<MeasuredText> layoutText(const TextRequest& request, std::optional<double> width,
                                             std::optional<int> maxLines, double scale);
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    struct KeyHash {
        std::size_t operator()(const std::string& key) const noexcept;
    };
    std::unordered_map<std::string, std::shared_ptr<TextEntry>, KeyHash> cache_;
    std::string key_;  // the key being looked up, kept for its storage
    std::size_t measurements_ = 0;
};

}  // namespace platform::ui::layout
