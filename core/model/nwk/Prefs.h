/*
 * Carries the preferences as plain public data, with a table that ties each member to its JSON
 * key. Decoding, encoding and equality are short calls into shared model code. A new member
 * therefore has to be entered in codingFields as well as declared.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/nwk/AutoUpdatePrefs.h"

namespace nwk {

// The backend's preferences.
struct Prefs {
    std::string ControlURL;
    bool RouteAll = false;
    bool CorpDNS = false;
    bool WantRunning = false;
    bool LoggedOut = false;
    bool ShieldsUp = false;
    // Unset and empty are two different values here: std::nullopt is no list at all, while an
    // empty vector is a list with no entries. The same holds for AdvertiseTags.
    std::optional<std::vector<std::string>> AdvertiseRoutes;
    std::optional<std::vector<std::string>> AdvertiseTags;
    std::string ExitNodeID;
    bool ExitNodeAllowLANAccess = false;
    std::optional<bool> ForceDaemon;
    std::string Hostname;
    std::optional<AutoUpdatePrefs> AutoUpdate;
    std::optional<std::string> AutoExitNode;
    bool RunWebClient = false;

    // Plain members are entered as required and std::optional members as optional. The two have to
    // change together when a member's type changes.
    static constexpr auto codingFields() {
        return std::tuple{
            model::requiredField("ControlURL", &Prefs::ControlURL),
            model::requiredField("RouteAll", &Prefs::RouteAll),
            model::requiredField("CorpDNS", &Prefs::CorpDNS),
            model::requiredField("WantRunning", &Prefs::WantRunning),
            model::requiredField("LoggedOut", &Prefs::LoggedOut),
            model::requiredField("ShieldsUp", &Prefs::ShieldsUp),
            model::optionalField("AdvertiseRoutes", &Prefs::AdvertiseRoutes),
            model::optionalField("AdvertiseTags", &Prefs::AdvertiseTags),
            model::requiredField("ExitNodeID", &Prefs::ExitNodeID),
            model::requiredField("ExitNodeAllowLANAccess", &Prefs::ExitNodeAllowLANAccess),
            model::optionalField("ForceDaemon", &Prefs::ForceDaemon),
            model::requiredField("Hostname", &Prefs::Hostname),
            model::optionalField("AutoUpdate", &Prefs::AutoUpdate),
            model::optionalField("AutoExitNode", &Prefs::AutoExitNode),
            model::requiredField("RunWebClient", &Prefs::RunWebClient)};
    }
    static Prefs decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const Prefs& a, const Prefs& b);
};

}  // namespace nwk
