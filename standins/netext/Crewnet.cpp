/*
 * Turns a JSON document into a checked crewnet and back into the JSON replies. Both the built-in
 * demo and a loaded file go through fromJSON, so they meet the same checks. The first fault throws
 * a CrewnetError that carries the dotted path to the member. Nodes, users and the profile are
 * stored whole, so members that are not checked survive unchanged. The later queries read members
 * such as a user's "ID" without testing them again and rely on those checks.
 */
#include "standins/netext/Crewnet.h"

#include <set>

#include "core/model/JSONParser.h"
#include "platform/posix/FileContents.h"

namespace {

using json = nlohmann::json;

// Treats null like an absent member. With where "crewnet.profile" and key "ID" the error reads
// "crewnet.profile.ID is missing". The reference points into the object passed in and lives only
// as long as that does.
const json& member(const json& object, const std::string& key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw CrewnetError(where + "." + key + " is missing");
    return *it;
}

// An empty string passes. Several callers drop the result and call this only for its check.
std::string text(const json& object, const std::string& key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_string()) throw CrewnetError(where + "." + key + " must be a string");
    return value.get<std::string>();
}

// A number held as floating point, such as 3.5, is refused rather than rounded, and so is a number
// written as a string.
std::int64_t integer(const json& object, const std::string& key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_number_integer()) throw CrewnetError(where + "." + key + " must be an integer");
    return value.get<std::int64_t>();
}

// Called before members are looked up, so that a list or string in the wrong place is reported as
// such and not as a missing member.
void checkObject(const json& value, const std::string& where) {
    if (!value.is_object()) throw CrewnetError(where + " must be an object");
}

// The members the clients cannot do without; anything else is passed on as written.
void checkUser(const json& user, const std::string& where) {
    checkObject(user, where);
    integer(user, "ID", where);
    text(user, "DisplayName", where);
    text(user, "LoginName", where);
}

// Checks presence and type, not content: an empty StableID passes here and is refused by fromJSON.
// Fields outside these, such as Addresses or Tags, may be absent or of any shape.
void checkNode(const json& node, const std::string& where) {
    checkObject(node, where);
    integer(node, "ID", where);
    integer(node, "User", where);
    for (const char* key : {"StableID", "Name", "Key", "ComputedName", "ComputedNameWithHost"}) {
        text(node, key, where);
    }
    checkObject(member(node, "Hostinfo", where), where + ".Hostinfo");
}

// Where the device's peer API would listen: its first address.
std::string defaultPeerAPIURL(const json& node) {
    // Addresses is optional and unchecked, so each step is tested before use; anything but a
    // string in first place leads to the name below.
    auto addresses = node.find("Addresses");
    if (addresses != node.end() && addresses->is_array() && !addresses->empty() &&
        addresses->front().is_string()) {
        std::string address = addresses->front().get<std::string>();
        address = address.substr(0, address.find('/'));
        if (address.find(':') != std::string::npos) address = "[" + address + "]";
        return "http://" + address + ":41641";
    }
    // The name is sure to be there because checkNode has run on this node; reading an absent key
    // of a const object is undefined.
    return "http://" + node["Name"].get<std::string>() + ":41641";
}

json user(std::int64_t id, const char* display, const char* login) {
    return {{"ID", id}, {"DisplayName", display}, {"LoginName", login}};
}

json node(std::int64_t id, const char* stableID, std::int64_t userID, const char* name,
          const char* os, bool online, const char* address) {
    json n = {{"ID", id},
              {"StableID", stableID},
              {"Name", std::string(name) + ".crew-example.bmnet."},
              {"User", userID},
              {"Key", std::string("nodekey:") + stableID},
              {"Addresses", json::array({std::string(address) + "/32"})},
              {"AllowedIPs", json::array({std::string(address) + "/32"})},
              {"Hostinfo", {{"OS", os}, {"Hostname", name}}},
              {"Online", online},
              {"ComputedName", name},
              {"ComputedNameWithHost", name}};
    return n;
}

}  // namespace

Crewnet Crewnet::demo() {
    // These IDs tie the nodes to the users list below. A node whose User is not in that list would
    // get no owner in fileTargets.
    const std::int64_t self = 1001, ann = 1002, bob = 1003, tags = 2000;
    json devices = json::array();
    auto add = [&](json n) { devices.push_back({{"Node", std::move(n)}}); };
    add(node(11, "nDemoMac1CNTRL", self, "ada-macbook", "macOS", true, "192.0.2.11"));
    add(node(12, "nDemoWin2CNTRL", self, "ada-desktop", "windows", false, "192.0.2.12"));
    add(node(13, "nDemoIos3CNTRL", self, "ada-iphone", "iOS", true, "192.0.2.13"));
    json server = node(14, "nDemoLnx4CNTRL", self, "ada-server", "linux", true, "192.0.2.14");
    // Replaces the single route from node() with one that also covers all IPv4 and all IPv6
    // addresses, as an exit node offers.
    server["AllowedIPs"] = json::array({"192.0.2.14/32", "0.0.0.0/0", "::/0"});
    add(server);
    add(node(15, "nDemoDroid5CNTRL", self, "ada-pixel", "android", false, "192.0.2.15"));
    // A tagged device belongs to the tags user, not to a person, so its User is 2000.
    json tagged = node(21, "nDemoTag1CNTRL", tags, "build-runner", "linux", true, "192.0.2.21");
    tagged["Tags"] = json::array({"tag:ci"});
    add(tagged);
    json annMac = node(31, "nDemoAnn1CNTRL", ann, "ann-studio", "macOS", true, "192.0.2.31");
    annMac["Sharer"] = ann;
    add(annMac);
    json bobNas = node(41, "nDemoBob1CNTRL", bob, "bob-nas", "linux", false, "192.0.2.41");
    bobNas["Sharer"] = bob;
    add(bobNas);
    json bobPc = node(42, "nDemoBob2CNTRL", bob, "bob-laptop", "windows", true, "192.0.2.42");
    bobPc["Sharer"] = bob;
    add(bobPc);

    json document = {{"profile",
                      {{"ID", "pDemo1"},
                       {"Name", "ada@example.com"},
                       {"Key", "profile-key-demo"},
                       {"UserProfile", user(self, "Ada Example", "ada@example.com")},
                       {"NetworkProfile",
                        {{"CrewDNSName", "crew-example.bmnet."},
                         {"DomainName", "example.com"},
                         {"DisplayName", "example.com"}}},
                       {"LocalUserID", "1000"},
                       {"ControlURL", "https://controlplane.example.com"}}},
                     {"users", json::array({user(self, "Ada Example", "ada@example.com"),
                                            user(ann, "Ann Other", "ann@example.org"),
                                            user(bob, "Bob Other", "bob@example.net"),
                                            user(tags, "Tagged Devices", "tagged-devices")})},
                     {"devices", devices}};
    return fromJSON(document);
}

// Fills a local object and returns it only at the end, so a fault leaves no half-built crewnet.
// Unknown members at the top level are ignored, unlike those in "faults".
Crewnet Crewnet::fromJSON(const json& document) {
    checkObject(document, "crewnet");
    Crewnet crewnet;
    const json& profile = member(document, "profile", "crewnet");
    checkObject(profile, "crewnet.profile");
    // Only these and UserProfile are required; the rest of the profile is kept as written.
    for (const char* key : {"ID", "Name", "Key", "LocalUserID"}) {
        text(profile, key, "crewnet.profile");
    }
    checkUser(member(profile, "UserProfile", "crewnet.profile"), "crewnet.profile.UserProfile");
    crewnet.profile_ = profile;

    // Leaving "users" out gives an empty list, but an explicit null is found and refused as not an
    // array. The same holds for "devices".
    if (auto users = document.find("users"); users != document.end()) {
        if (!users->is_array()) throw CrewnetError("crewnet.users must be an array");
        for (std::size_t i = 0; i < users->size(); ++i) {
            checkUser((*users)[i], "crewnet.users[" + std::to_string(i) + "]");
            crewnet.users_.push_back((*users)[i]);
        }
    }

    // Devices are looked up by StableID alone, so each ID may occur only once in a crewnet.
    std::set<std::string> stableIDs;
    if (auto devices = document.find("devices"); devices != document.end()) {
        if (!devices->is_array()) throw CrewnetError("crewnet.devices must be an array");
        for (std::size_t i = 0; i < devices->size(); ++i) {
            const std::string where = "crewnet.devices[" + std::to_string(i) + "]";
            const json& entry = (*devices)[i];
            checkObject(entry, where);
            const json& n = member(entry, "Node", where);
            checkNode(n, where + ".Node");
            Device device;
            device.node = n;
            device.stableID = n["StableID"].get<std::string>();
            device.user = n["User"].get<std::int64_t>();
            if (device.stableID.empty()) throw CrewnetError(where + ".Node.StableID is empty");
            // The insert reports false when the ID is already in the set, so the error names the
            // later of the two devices.
            if (!stableIDs.insert(device.stableID).second) {
                throw CrewnetError(where + ".Node.StableID " + device.stableID + " is used twice");
            }
            // Only an absent member gets the default; a null one is an error, since text() refuses
            // it.
            device.peerAPIURL = entry.contains("PeerAPIURL") ? text(entry, "PeerAPIURL", where)
                                                             : defaultPeerAPIURL(n);
            crewnet.devices_.push_back(std::move(device));
        }
    }

    if (auto faults = document.find("faults"); faults != document.end()) {
        try {
            crewnet.faults_ = FaultPlan::fromJSON(*faults);
        } catch (const FaultPlanError& e) {
            // The message already starts with "faults", so the prefix gives paths like
            // "crewnet.faults.delayMs", and callers have one error type to catch for it.
            throw CrewnetError(std::string("crewnet.") + e.what());
        }
    }
    if (auto bus = document.find("nwkBus"); bus != document.end()) {
        crewnet.nwkBus_ = NwkBusScript::fromJSON(*bus, "crewnet.nwkBus");
    }
    return crewnet;
}

Crewnet Crewnet::load(const std::filesystem::path& file) {
    const auto bytes = platform::posix::readFile(file, 64 << 20);
    if (!bytes) throw CrewnetError(bytes.message());
    // Only parse errors gain the file name here. A CrewnetError from fromJSON passes through with
    // its member path.
    try {
        return fromJSON(json(model::JSONParser::parse(*bytes)));
    } catch (const model::DecodingError& e) {
        throw CrewnetError(file.string() + " is not valid JSON: " + e.underlying());
    }
}

nlohmann::json Crewnet::fileTargets() const {
    json targets = json::array();
    for (const auto& device : devices_) {
        json target = {{"Node", device.node}, {"PeerAPIURL", device.peerAPIURL}};
        for (const auto& u : users_) {
            // The first user with the ID wins, as duplicates among users are not refused. With no
            // match the target simply has no "owner".
            if (u["ID"].get<std::int64_t>() == device.user) {
                target["owner"] = u;
                break;
            }
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

bool Crewnet::hasDevice(std::string_view stableID) const {
    for (const auto& device : devices_) {
        if (device.stableID == stableID) return true;
    }
    return false;
}

// Writes derived peer URLs out as well, so reading the document back takes them as given instead
// of deriving them again.
nlohmann::json Crewnet::toJSON() const {
    json devices = json::array();
    for (const auto& device : devices_) {
        devices.push_back({{"Node", device.node}, {"PeerAPIURL", device.peerAPIURL}});
    }
    return {{"profile", profile_}, {"users", users_}, {"devices", devices}};
}
