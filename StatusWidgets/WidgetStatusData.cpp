/*
 * Turns the status record into JSON text and back through the model coding layer, and works out
 * when its pending stamps run out. Both decode forms end in the text one, where a DecodingError
 * becomes nullopt.
 */
#include "StatusWidgets/WidgetStatusData.h"

#include "core/model/Coding.h"

std::optional<std::chrono::system_clock::time_point> WidgetStatusData::nextRefreshDate() const {
    std::optional<std::chrono::system_clock::time_point> earliest;
    // Stamps of 100.0 and 104.5 expire at 110.0 and 114.5, so 110.0 is returned. An absent stamp
    // is skipped rather than read as zero, which would give a moment in 1970.
    for (const auto& stamp : {connectionPendingSince, exitNodePendingSince}) {
        if (!stamp) continue;
        const auto at = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(*stamp + pendingWindowSeconds)));
        if (!earliest || at < *earliest) earliest = at;
    }
    return earliest;
}

std::string WidgetStatusData::encode() const {
    // Invalid UTF-8 in a label is replaced rather than failing the write.
    return model::serialize(model::encodeRecord(*this));
}

std::optional<WidgetStatusData> WidgetStatusData::decode(std::string_view text) {
    try {
        const auto document = platform::foundation::JSONDocument::parse(text);
        model::CodingPath path;
        return model::decodeRecord<WidgetStatusData>(document.root(), path);
    } catch (const model::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<WidgetStatusData> WidgetStatusData::decode(std::span<const std::uint8_t> bytes) {
    return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
