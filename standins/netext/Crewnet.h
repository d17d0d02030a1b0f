#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "standins/netext/FaultPlan.h"
#include "standins/netext/NwkBusScript.h"

class CrewnetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The private network the stand-in's backend pretends to be part of: its users, its devices and
// the current login profile, as the backend's JSON documents. A file holds
//   {"profile": <login profile>, "users": [<user profile>…],
//    "devices": [{"Node": <node>, "PeerAPIURL": "…"}…], "faults": <FaultPlan>,
//    "nwkBus": <NwkBusScript>}
// where "PeerAPIURL", "faults" and "nwkBus" may be left out.
class Crewnet {
  public:
    // Own devices of several systems, online and offline, a tagged device and devices that two
    // other users share.
    static Crewnet demo();
    // Throws CrewnetError naming the member at fault.
    static Crewnet fromJSON(const nlohmann::json& document);
    static Crewnet load(const std::filesystem::path& file);

    // The reply of GET profiles/current.
    const nlohmann::json& currentProfile() const { return profile_; }
    // The reply of GET file-targets: every device, in file order; "owner" is the device's user
    // when the crewnet knows that user.
    nlohmann::json fileTargets() const;
    bool hasDevice(std::string_view stableID) const;
    // The file form, which fromJSON reads back to the same crewnet (faults left out).
    nlohmann::json toJSON() const;
    const FaultPlan& faults() const { return faults_; }
    // What "watch-nwk-bus" streams; without a script, nothing and the stream stays open.
    const NwkBusScript& nwkBus() const { return nwkBus_; }

  private:
    struct Device {
        nlohmann::json node;
        std::string stableID;
        std::int64_t user = 0;
        std::string peerAPIURL;
    };

    nlohmann::json profile_;
    std::vector<nlohmann::json> users_;
    std::vector<Device> devices_;
    FaultPlan faults_;
    NwkBusScript nwkBus_{.end = NwkBusScript::End::hold};
};
