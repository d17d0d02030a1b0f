/*
 * Checks how the crewcfg records and nwklocal::LoginProfile decode from JSON, encode back,
 * compare, hash and sort. Node tests start from one of two builders: node() makes a record in
 * memory with its optional fields unset, while nodeJson() makes a filled-in document in which one
 * member can be swapped or dropped. Decoding failures are checked by kind and path through
 * failsWith. Because Node's == ignores many fields, tests that must see a whole Node compare its
 * encoded JSON instead. No state is shared between tests, so they can run in any order.
 */
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Coding.h"
#include "core/model/crewcfg/ClientVersion.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/nwklocal/LoginProfile.h"
#include "core/model/tests/ModelTestSupport.h"

namespace {

using Kind = model::DecodingError::Kind;
using model::testing::failsWith;
using model::testing::parse;

// Two calls with the same id give equal nodes, and different ids change both ID and StableID.
// Optional fields and Hostinfo keep their defaults, which the encoding and equality tests below
// rely on.
crewcfg::Node node(std::int64_t id = 1) {
    crewcfg::Node n;
    n.ID = id;
    n.StableID = "stable-" + std::to_string(id);
    n.Name = "laptop.crew.example.";
    n.User = 10;
    n.Key = "nodekey:abc";
    n.ComputedName = "laptop";
    n.ComputedNameWithHost = "laptop (host)";
    return n;
}

// A complete node object with `member` replaced (or removed when `value` is empty).
std::string nodeJson(const std::string& member = "", const std::string& value = "") {
    // Optional members are filled in as well as required ones, so a test can remove or spoil one
    // member and know that the rest still decodes.
    model::Json json = parse(R"({"ID":7,"StableID":"nS7","Name":"n.","User":3,"Sharer":4,
        "Key":"k","KeyExpiry":"2030-01-01T00:00:00Z","Addresses":["192.0.2.7/32"],
        "AllowedIPs":["192.0.2.7/32"],"Hostinfo":{"OS":"macOS"},"LastSeen":"t","Online":true,
        "Capabilities":["c"],"CapMap":{"a":null},"Tags":["tag:x"],"MachineAuthorized":true,
        "ComputedName":"n","ComputedNameWithHost":"n.h"})");
    if (!member.empty()) {
        // Erasing a member and setting it to null are different cases: an empty `value` erases,
        // while the text "null" is parsed and stored as a JSON null. Since `value` is JSON text, a
        // string needs its own quotes, as in "\"7\"".
        if (value.empty()) {
            json.erase(member);
        } else {
            json[member] = parse(value);
        }
    }
    return model::serialize(json);
}

TEST(NodeDecoding, PresenceOfMembers) {
    struct Case {
        std::string member, value;
        bool decodes;
        Kind kind = Kind::keyNotFound;
    };
    // A required member fails with keyNotFound when missing and valueNotFound when null. An
    // optional one treats both as absent, yet a value of the wrong type still fails: Sharer given
    // as "4" in quotes is a typeMismatch, not an empty Sharer.
    const Case cases[] = {
        {"ComputedNameWithHost", "", false, Kind::keyNotFound},
        {"ComputedNameWithHost", "null", false, Kind::valueNotFound},
        {"ID", "\"7\"", false, Kind::typeMismatch},
        {"Hostinfo", "", false, Kind::keyNotFound},
        {"Online", "", true},
        {"Online", "null", true},
        {"Sharer", "", true},
        {"Sharer", "null", true},
        {"CapMap", "", true},
        {"CapMap", "null", true},
        {"Sharer", "\"4\"", false, Kind::typeMismatch},
        {"Addresses", "\"192.0.2.7/32\"", false, Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        const std::string text = nodeJson(c.member, c.value);
        if (c.decodes) {
            const auto n = model::decodeDocument<crewcfg::Node>(text);
            if (c.member == "Online") {
                EXPECT_FALSE(n.Online.has_value());
            }
            if (c.member == "Sharer") {
                EXPECT_FALSE(n.Sharer.has_value());
            }
            if (c.member == "CapMap") {
                EXPECT_FALSE(n.CapMap.has_value());
            }
        } else {
            // The members under test sit at the top level of the document, so the expected error
            // path is just the member's name.
            EXPECT_TRUE(failsWith<crewcfg::Node>(text, c.kind, c.member)) << c.member << c.value;
        }
    }
}

TEST(NodeCoding, RoundTripsEveryField) {
    crewcfg::Node decoded;
    const auto original = model::decodeDocument<crewcfg::Node>(nodeJson());
    // This JSON comparison is what covers every field. The == on the next line would pass even if,
    // say, Key or Tags were lost, and Hostinfo is compared separately for the same reason.
    EXPECT_EQ(model::testing::roundTrip(original, &decoded), parse(nodeJson()));
    EXPECT_EQ(decoded, original);
    EXPECT_EQ(decoded.Hostinfo, original.Hostinfo);
}

// Members come in any order, among unknown ones; the first of a name wins wherever it stands.
TEST(NodeDecoding, MembersInAnyOrderFirstOfANameWins) {
    // The reference is kept as encoded JSON because comparing two Nodes with == would not notice a
    // wrong StableID, User or CapMap.
    const model::Json expected = model::encode(model::decodeDocument<crewcfg::Node>(nodeJson()));
    const model::Json full = parse(nodeJson());
    std::vector<std::pair<std::string, model::Json>> members;
    for (const auto& [key, value] : full.items())
        members.emplace_back(key, value);
    std::string backwards = "{";
    std::string interleaved = "{";
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        // A size above 1 means something already follows the opening brace, so the first member
        // gets no comma before it. Keys go through serialize to be quoted and escaped like values.
        if (backwards.size() > 1) backwards += ',';
        backwards += model::serialize(model::Json(it->first)) + ":" + model::serialize(it->second);
    }
    for (const auto& [key, value] : members) {
        // Each real member follows an unknown one whose name has an added "x", for example
        // "xID":[1],"ID":7, and so on. The comma left at the end lets the duplicates be appended
        // directly.
        interleaved += "\"x" + key + "\":[1],";
        interleaved += model::serialize(model::Json(key)) + ":" + model::serialize(value) + ",";
    }
    // Later duplicates of the first and last members, with values that would not decode.
    interleaved += R"("ID":"seven","ComputedNameWithHost":null})";
    backwards += "}";
    EXPECT_EQ(model::encode(model::decodeDocument<crewcfg::Node>(backwards)), expected);
    // Had a later duplicate been used, decoding would throw: "seven" is no integer for ID, and
    // null is refused for ComputedNameWithHost. Success therefore shows that the first value was
    // kept.
    EXPECT_EQ(model::encode(model::decodeDocument<crewcfg::Node>(interleaved)), expected);
}

// Decoding into a record that already holds values leaves nothing of them: fields absent from
// the document are absent afterwards, lists and maps hold the document's elements alone.
TEST(NodeDecoding, IntoANodeAlreadyThereOverwritesEveryField) {
    crewcfg::Node held = model::decodeDocument<crewcfg::Node>(nodeJson());
    // This document leaves out many members that `held` already has, such as Sharer, Tags and
    // Online, and its Hostinfo has Hostname but no OS. Anything merged instead of overwritten
    // would show up as a leftover.
    const auto document = platform::foundation::JSONDocument::parse(
        R"({"ID":9,"StableID":"nS9","Name":"m.","User":5,"Key":"k9","Addresses":["198.51.100.9/32"],
            "Hostinfo":{"Hostname":"m"},"CapMap":{"b":[2]},"ComputedName":"m",
            "ComputedNameWithHost":"m.h"})");
    model::CodingPath path;
    crewcfg::Node::decodeInto(document.root(), path, held);
    const auto fresh = model::decode<crewcfg::Node>(document.root());
    // `fresh` is decoded from the same root into a new record, so equal encodings mean that the
    // earlier contents of `held` had no influence.
    EXPECT_EQ(model::encode(held), model::encode(fresh));
    // Hostinfo.OS is included because nested records must be reset too: it was "macOS" before, and
    // the new Hostinfo does not mention it.
    EXPECT_FALSE(held.Sharer || held.KeyExpiry || held.AllowedIPs || held.LastSeen || held.Online ||
                 held.Capabilities || held.Tags || held.MachineAuthorized || held.Hostinfo.OS);
    EXPECT_EQ(held.Addresses, std::vector<std::string>{"198.51.100.9/32"});
    ASSERT_TRUE(held.CapMap);
    // The map had the key "a" and the document has "b", so a size of 1 proves that the old entry
    // was dropped and not joined by the new one.
    EXPECT_EQ(held.CapMap->size(), 1u);

    // A list decoded into holds the document's elements only.
    std::vector<crewcfg::Node> list{held, held, held};
    // Three elements are replaced by a document with one, so the list has to shrink, and the
    // element reused or rebuilt at index 0 must match the full document.
    const auto one = platform::foundation::JSONDocument::parse("[" + nodeJson() + "]");
    model::Coder<std::vector<crewcfg::Node>>::decodeInto(one.root(), path, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(model::encode(list[0]), parse(nodeJson()));
}

TEST(NodeCoding, AbsentFieldsAreNotWrittenButHostinfoAlwaysIs) {
    const model::Json json = model::encode(node());
    EXPECT_FALSE(json.contains("Sharer"));
    EXPECT_FALSE(json.contains("KeyExpiry"));
    EXPECT_FALSE(json.contains("Online"));
    ASSERT_TRUE(json.contains("Hostinfo"));
    // A default Hostinfo is written as {} and not left out, because decoding a Node without that
    // member fails with keyNotFound. Skipping it would produce text that cannot be read back.
    EXPECT_EQ(json["Hostinfo"], model::Json::object());
    // Members in the order of the declaration.
    std::vector<std::string> names;
    for (const auto& [key, value] : json.items())
        names.push_back(key);
    // The expected names are not alphabetical, so this also depends on model::Json iterating in
    // insertion order. Reordering the members that the encoder writes breaks this check.
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "StableID", "Name", "User", "Key", "Hostinfo",
                                               "ComputedName", "ComputedNameWithHost"}));
}

// CapMap has two levels of absence: the whole map may be missing, or a key may be there with no
// value. Here "x" must stay in the map as an empty optional and be written back as null, since
// dropping it would lose the key.
TEST(NodeCoding, CapMapKeepsNullEntries) {
    const auto n =
        model::decodeDocument<crewcfg::Node>(nodeJson("CapMap", R"({"x":null,"y":[1,"t"]})"));
    ASSERT_TRUE(n.CapMap.has_value());
    ASSERT_EQ(n.CapMap->size(), 2u);
    EXPECT_FALSE(n.CapMap->at("x").has_value());
    EXPECT_EQ(n.CapMap->at("y")->json(), parse(R"([1,"t"])"));
    EXPECT_EQ(model::encode(n)["CapMap"], parse(R"({"x":null,"y":[1,"t"]})"));
}

TEST(NodeExitNode, NeedsBothDefaultRoutesAsExactTexts) {
    struct Case {
        std::optional<std::vector<std::string>> allowed;
        bool exit;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {std::vector<std::string>{"0.0.0.0/0"}, false},
        {std::vector<std::string>{"::/0"}, false},
        {std::vector<std::string>{"10.0.0.0/8", "::/0", "0.0.0.0/0"}, true},
        {std::vector<std::string>{"0.0.0.0/0", "::/0", "::/0"}, true},
        {std::vector<std::string>{"0.0.0.0/0 ", "::/0"}, false},
    };
    for (const auto& c : cases) {
        auto n = node();
        n.AllowedIPs = c.allowed;
        EXPECT_EQ(n.isExitNode(), c.exit);
    }
}

TEST(NodeEquality, ComparesOnlyItsSevenKeys) {
    // The fields changed on `b` here take no part in ==, so nodes that differ in all six of them
    // still compare equal.
    auto a = node();
    auto b = node();
    b.ComputedName = "other";
    b.Key = "other";
    b.Hostinfo.OS = "linux";
    b.StableID = "other";
    b.User = 99;
    b.CapMap = std::map<std::string, std::optional<AnyJSONValue>>{{"k", std::nullopt}};
    EXPECT_EQ(a, b);

    b = node();
    b.Online = false;
    EXPECT_EQ(a, b) << "absent Online counts as false";
    b.Online = true;
    EXPECT_NE(a, b);

    // Applies one change to a fresh node and compares it with an untouched one, so each line below
    // tests a single field in isolation.
    const auto differs = [&](auto change) {
        auto c = node();
        change(c);
        return !(node() == c);
    };
    EXPECT_TRUE(differs([](crewcfg::Node& n) { n.ID = 2; }));
    EXPECT_TRUE(differs([](crewcfg::Node& n) { n.Name = "x"; }));
    EXPECT_TRUE(differs([](crewcfg::Node& n) { n.KeyExpiry = "t"; }));
    // An empty address list differs from an absent one, unlike Online, where absent and false are
    // the same.
    EXPECT_TRUE(differs([](crewcfg::Node& n) { n.Addresses = std::vector<std::string>{}; }));
    EXPECT_TRUE(differs([](crewcfg::Node& n) { n.Capabilities = std::vector<std::string>{"c"}; }));
    EXPECT_TRUE(differs([](crewcfg::Node& n) {
        n.AllowedIPs = std::vector<std::string>{"0.0.0.0/0", "::/0"};
    }));
    // AllowedIPs matters only through isExitNode(): one ordinary route leaves the answer false, as
    // it is for a node without the list, while the two default routes above turn it true and make
    // the nodes unequal.
    EXPECT_FALSE(
        differs([](crewcfg::Node& n) { n.AllowedIPs = std::vector<std::string>{"1.2.3.4/32"}; }));
    // Canonically equivalent names are equal.
    EXPECT_FALSE(differs([](crewcfg::Node& n) { n.Name = "laptop.crew.example."; }));
    auto e1 = node();
    auto e2 = node();
    // The first name uses the single character U+00E9 and the second an "e" followed by the
    // combining accent U+0301. Their bytes differ, so a plain std::string comparison would call
    // them unequal.
    e1.Name = "caf\u00e9";
    e2.Name = "cafe\u0301";
    EXPECT_EQ(e1, e2);
}

TEST(NodeHash, UsesStableIDAlone) {
    auto a = node(1);
    auto b = node(2);
    // The nodes still differ in ID, so they stay unequal while their hashes meet, which shows that
    // ID does not feed the hash.
    b.StableID = a.StableID;
    EXPECT_NE(a, b);
    EXPECT_EQ(std::hash<crewcfg::Node>{}(a), std::hash<crewcfg::Node>{}(b));
    b.StableID = "different";
    EXPECT_NE(std::hash<crewcfg::Node>{}(a), std::hash<crewcfg::Node>{}(b));
}

TEST(NodeOrdering, ByUserThenComputedNameThenID) {
    const auto make = [](std::int64_t user, const char* name, std::int64_t id) {
        auto n = node(id);
        n.User = user;
        n.ComputedName = name;
        return n;
    };
    // User decides first, so the node of user 2 comes last despite having the name "a" and the ID
    // 1. The two nodes named "b" for user 1 tie on name and are settled by ID, 4 before 9.
    std::vector<crewcfg::Node> nodes{make(2, "a", 1), make(1, "b", 9), make(1, "B", 3),
                                     make(1, "b", 4)};
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::int64_t> ids;
    for (const auto& n : nodes)
        ids.push_back(n.ID);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 9, 1}));

    // User and computed name are equal here, so each operator has to fall through to the ID.
    const auto a = make(1, "b", 4);
    const auto b = make(1, "b", 9);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a <= a);
    EXPECT_FALSE(a > a);
}

TEST(NodeDescription, IsTheDecimalID) {
    EXPECT_EQ(node(42).description(), "42");
    EXPECT_EQ(node(-7).description(), "-7");
    std::ostringstream out;
    out << node(42);
    EXPECT_EQ(out.str(), "42");
    EXPECT_EQ(node(42).id(), 42);
}

TEST(Hostinfo, SshHostKeysUseTheMappedMember) {
    // The JSON name of this field is sshHostKeys. The field's own C++ name is treated as an
    // unknown member: it is skipped without an error and the field stays unset.
    const auto info = model::decodeDocument<crewcfg::Hostinfo>(R"({"SSH_HostKeys":["k"]})");
    EXPECT_FALSE(info.SSH_HostKeys.has_value());
    const auto mapped = model::decodeDocument<crewcfg::Hostinfo>(R"({"sshHostKeys":["k"]})");
    ASSERT_TRUE(mapped.SSH_HostKeys.has_value());
    EXPECT_EQ(model::encode(mapped), parse(R"({"sshHostKeys":["k"]})"));
}

TEST(Hostinfo, AbsentAndEmptyHashAlikeButDiffer) {
    crewcfg::Hostinfo absent;
    crewcfg::Hostinfo empty;
    // The hash reads an absent field as its empty value, so these two collide although == tells
    // them apart. That is allowed, since unequal values may share a hash.
    empty.OS = "";
    empty.ShieldsUp = false;
    empty.SSH_HostKeys = std::vector<std::string>{};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(std::hash<crewcfg::Hostinfo>{}(absent), std::hash<crewcfg::Hostinfo>{}(empty));
    crewcfg::Hostinfo located;
    // Location is the exception: even a default one changes the hash, so its presence is marked.
    located.Location = crewcfg::Location{};
    EXPECT_NE(std::hash<crewcfg::Hostinfo>{}(absent), std::hash<crewcfg::Hostinfo>{}(located));
}

TEST(Location, HashMarksPresence) {
    crewcfg::Location a;
    crewcfg::Location b;
    // Unlike the plain fields of Hostinfo, an empty Country must hash differently from an absent
    // one.
    b.Country = "";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<crewcfg::Location>{}(a), std::hash<crewcfg::Location>{}(b));
    crewcfg::Location c{"Sweden", "SE", "Stockholm", "STO", 10};
    EXPECT_EQ(c, model::decodeDocument<crewcfg::Location>(model::encodeDocument(c)));
    EXPECT_EQ(std::hash<crewcfg::Location>{}(c), std::hash<crewcfg::Location>{}(crewcfg::Location{
                                                     "Sweden", "SE", "Stockholm", "STO", 10}));
}

TEST(UserProfile, HashByIDEqualityOverAllFields) {
    // The two differ only in display name, which makes them unequal but leaves the hash, taken
    // from the ID 5, unchanged.
    const crewcfg::UserProfile a{5, "Ann", "ann@example.com", std::nullopt};
    const crewcfg::UserProfile b{5, "Anna", "ann@example.com", std::nullopt};
    EXPECT_NE(a, b);
    EXPECT_EQ(std::hash<crewcfg::UserProfile>{}(a), std::hash<crewcfg::UserProfile>{}(b));
    EXPECT_EQ(a.id(), 5);
}

TEST(LoginProfile, PresenceAndRoundTrip) {
    const std::string full = R"({"ID":"p1","Name":"work","Key":"profile-key",
        "UserProfile":{"ID":5,"DisplayName":"Ann","LoginName":"ann@example.com",
                       "ProfilePicURL":"https://example.com/a.png"},
        "NetworkProfile":{"CrewDNSName":"crew.example.test","DomainName":"example.com","DisplayName":"Ex"},
        "LocalUserID":"501","ControlURL":"https://control.example.com"})";
    // Each call parses `full` afresh, so removing a member for one check does not affect the next.
    auto without = [&](const char* member) {
        auto json = parse(full);
        json.erase(member);
        return model::serialize(json);
    };
    // NetworkProfile is optional. The decoded record is kept for the list at the end, where it
    // stands beside a complete one.
    const auto profile = model::decodeDocument<nwklocal::LoginProfile>(without("NetworkProfile"));
    EXPECT_FALSE(profile.NetworkProfile.has_value());
    EXPECT_TRUE(failsWith<nwklocal::LoginProfile>(without("LocalUserID"), Kind::keyNotFound,
                                                  "LocalUserID"));
    auto nullProfile = parse(full);
    // UserProfile is a required nested record, so null is reported at the record itself and not at
    // a member inside it.
    nullProfile["UserProfile"] = nullptr;
    EXPECT_TRUE(failsWith<nwklocal::LoginProfile>(model::serialize(nullProfile),
                                                  Kind::valueNotFound, "UserProfile"));

    nwklocal::LoginProfile decoded;
    const auto original = model::decodeDocument<nwklocal::LoginProfile>(full);
    EXPECT_EQ(model::testing::roundTrip(original, &decoded), parse(full));
    EXPECT_EQ(decoded, original);
    EXPECT_EQ(decoded.id(), "p1");
    auto changed = original;
    // Equality reaches into the nested profile by value; its unchanged ID is not enough to make
    // the two equal.
    changed.UserProfile.DisplayName = "Anna";
    EXPECT_NE(changed, original);

    // A list of profiles, as the profile cache keeps them.
    const std::vector<nwklocal::LoginProfile> list{original, profile};
    const auto back =
        model::decodeDocument<std::vector<nwklocal::LoginProfile>>(model::encodeDocument(list));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], original);
    EXPECT_EQ(back[1], profile);
}

}  // namespace

namespace {

// Full documents of the smaller records: decoding then encoding gives the document back, and the
// decoded record equals the decoding of its own encoding.
template <class T>
void expectRoundTrip(const char* text) {
    // T must be default constructible and comparable. The text may hold only members that T writes
    // back, because an unknown member would be lost and the comparison with parse(text) would
    // fail.
    T decoded;
    const T original = model::decodeDocument<T>(text);
    EXPECT_EQ(model::testing::roundTrip(original, &decoded), parse(text)) << text;
    EXPECT_EQ(decoded, original) << text;
}

TEST(RoundTrip, FullDocumentsOfTheSmallRecords) {
    expectRoundTrip<crewcfg::Hostinfo>(
        R"({"OS":"macOS","OSVersion":"14.4","DeviceModel":"Mac14,2","ShareeNode":false,
            "Hostname":"mac","ShieldsUp":true,"Location":{"Country":"Sweden","Priority":2},
            "sshHostKeys":["ssh-ed25519 AAAA"]})");
    expectRoundTrip<crewcfg::ClientVersion>(
        R"({"RunningLatest":false,"LatestVersion":"1.2.3","UrgentSecurityUpdate":true,
            "Notify":true,"NotifyURL":"https://example.com/update","NotifyText":"Update now"})");
    expectRoundTrip<crewcfg::NetworkProfile>(
        R"({"CrewDNSName":"crew.example.test","DomainName":"example.com","DisplayName":"Example"})");
    expectRoundTrip<crewcfg::UserProfile>(
        R"({"ID":-3,"DisplayName":"Zoë","LoginName":"zoe@example.com","ProfilePicURL":"https://x/y.png"})");
    // NetworkProfile has no required member, so an empty object decodes and is written back as an
    // empty object.
    expectRoundTrip<crewcfg::NetworkProfile>("{}");
}

}  // namespace
