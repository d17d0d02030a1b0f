#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What the stand-in's "watch-nwk-bus" stream sends, from the crewnet file's member
//   "nwkBus": {"events": [<nwk.Notify object> | "<raw text>"…], "chunkSizes": [n…],
//              "delayMs": n, "end": "close" | "error" | "hold"}
// Each notification goes out as one line of compact JSON and a line feed; a raw text goes out
// as written (an empty string is an empty line, a text without "\n" at the end leaves the
// stream mid-line). The bytes are cut into chunks of the given sizes, taken in turn, with the
// delay between chunks, so lines are split at arbitrary places. The stream then ends: "close"
// finishes it, "error" breaks the connection in the middle of a last, unfinished chunk, "hold"
// keeps it open until the client goes.
struct NwkBusScript {
    enum class End { close, error, hold };

    std::string bytes;
    std::vector<std::size_t> chunkSizes{64};
    std::chrono::milliseconds delay{20};
    End end = End::close;

    // Throws CrewnetError naming the member at fault, an event that is no notification included.
    static NwkBusScript fromJSON(const nlohmann::json& script, const std::string& where);
    // The chunks in order.
    std::vector<std::string> chunks() const;
};
