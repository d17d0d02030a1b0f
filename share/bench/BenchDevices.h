#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace sharebench {

// Device `i` of a benchmark crewnet, owned by `userID`: "device-<i>", a StableID of its own, an
// address from the documentation ranges (one of the three per block of 250 devices), one of
// five systems in turn, online unless i is a multiple of three.
inline nlohmann::json benchDevice(int i, std::int64_t userID) {
    using nlohmann::json;
    static constexpr const char* systems[] = {"macOS", "linux", "windows", "iOS", "android"};
    const std::string name = "device-" + std::to_string(i);
    const std::string stableID = "nBench" + std::to_string(i) + "CNTRL";
    static constexpr const char* blocks[] = {"192.0.2.", "198.51.100.", "203.0.113."};
    const std::string address = blocks[(i / 250) % 3] + std::to_string(i % 250 + 1);
    return {{"ID", 100000 + i},
            {"StableID", stableID},
            {"Name", name + ".crew-example.bmnet."},
            {"User", userID},
            {"Key", "nodekey:" + stableID},
            {"Addresses", json::array({address + "/32"})},
            {"AllowedIPs", json::array({address + "/32"})},
            {"Hostinfo", {{"OS", systems[i % 5]}, {"Hostname", name}}},
            {"Online", i % 3 != 0},
            {"ComputedName", name},
            {"ComputedNameWithHost", name}};
}

}  // namespace sharebench
