/*
 * Reads a scripted event stream from JSON and cuts it into the pieces to send. fromJSON() joins
 * all events into one run of bytes and checks the settings; chunks() then slices that run without
 * regard to where events begin or end. Members left out keep the struct's defaults, and the checks
 * on chunk sizes are what chunks() relies on.
 */
#include "standins/netext/NwkBusScript.h"

#include "core/model/Coding.h"
#include "core/model/nwk/Notify.h"
#include "standins/netext/Crewnet.h"

NwkBusScript NwkBusScript::fromJSON(const nlohmann::json& script, const std::string& where) {
    if (!script.is_object()) throw CrewnetError(where + " must be an object");
    NwkBusScript out;
    if (auto events = script.find("events"); events != script.end()) {
        if (!events->is_array()) throw CrewnetError(where + ".events must be an array");
        for (std::size_t i = 0; i < events->size(); ++i) {
            const auto& event = (*events)[i];
            // Counts from zero: the third event is reported as events[2].
            const std::string at = where + ".events[" + std::to_string(i) + "]";
            if (event.is_string()) {
                // No line feed is added, so "ab" followed by "cd" becomes "abcd" on one line.
                out.bytes += event.get<std::string>();
                continue;
            }
            // The line is the notification as the client model encodes it, so a script cannot
            // send what no backend would.
            try {
                const auto notify = model::decodeDocument<nwk::Notify>(event.dump());
                out.bytes += model::encodeDocument(notify) + "\n";
            } catch (const model::DecodingError& e) {
                throw CrewnetError(at + " is no notification: " + e.what());
            }
        }
    }
    if (auto sizes = script.find("chunkSizes"); sizes != script.end()) {
        // An empty list would make chunks() take a remainder by zero.
        if (!sizes->is_array() || sizes->empty()) {
            throw CrewnetError(where + ".chunkSizes must be a non-empty array");
        }
        // Drops the default of 64, which would otherwise stay as the first size.
        out.chunkSizes.clear();
        for (const auto& size : *sizes) {
            // A size of zero would never advance chunks(), and its loop would not end.
            if (!size.is_number_integer() || size.get<std::int64_t>() <= 0) {
                throw CrewnetError(where + ".chunkSizes must hold positive integers");
            }
            out.chunkSizes.push_back(size.get<std::size_t>());
        }
    }
    if (auto delay = script.find("delayMs"); delay != script.end()) {
        if (!delay->is_number_integer() || delay->get<std::int64_t>() < 0) {
            throw CrewnetError(where + ".delayMs must be a whole number of milliseconds");
        }
        out.delay = std::chrono::milliseconds(delay->get<std::int64_t>());
    }
    if (auto end = script.find("end"); end != script.end()) {
        const std::string text = end->is_string() ? end->get<std::string>() : "";
        if (text == "close") {
            out.end = End::close;
        } else if (text == "error") {
            out.end = End::error;
        } else if (text == "hold") {
            out.end = End::hold;
        } else {
            // An unknown word is refused, not treated as the default "close".
            throw CrewnetError(where + ".end must be \"close\", \"error\" or \"hold\"");
        }
    }
    return out;
}

std::vector<std::string> NwkBusScript::chunks() const {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // Sizes repeat in turn: 10 bytes with sizes 3 and 5 give chunks of 3, 5 and 2. substr
        // shortens the last one, and empty bytes give no chunks.
        const std::size_t size = chunkSizes[i % chunkSizes.size()];
        out.push_back(bytes.substr(at, size));
        at += size;
    }
    return out;
}
