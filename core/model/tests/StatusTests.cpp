/*
 * Checks how a status document and its peers are decoded, encoded and compared. Two JSON texts
 * feed most of the tests: one full peer, and a full status that embeds that peer twice. A helper
 * changes or removes one member of such a text, and the result must then decode, fail at a given
 * path or compare unequal.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Coding.h"
#include "core/model/nwkstate/PeerStatusLite.h"
#include "core/model/nwkstate/Status.h"
#include "core/model/tests/ModelTestSupport.h"

namespace {

using Kind = model::DecodingError::Kind;
using model::testing::failsWith;
using model::testing::parse;

// CapMap holds the number 1 beside the string "1", and a null, so a codec or comparison that blurs
// these kinds shows up in the tests below.
const char* const peerJson = R"({"ID":"nP1","NodeID":11,"PublicKey":"nodekey:1","HostName":"box",
    "DNSName":"box.crew.example.test.","OS":"linux","UserID":3,"AltSharerUserID":4,
    "BrindlemeshIPs":["192.0.2.11"],"AllowedIPs":["192.0.2.11/32"],"Tags":["tag:a"],
    "PrimaryRoutes":["10.0.0.0/24"],"Addrs":["192.0.2.1:41641"],"CurAddr":"192.0.2.1:41641",
    "Relay":"fra","PeerRelay":"","Online":true,"ExitNode":false,"ExitNodeOption":true,
    "PeerAPIURL":["http://192.0.2.11:1234"],"Capabilities":["cap"],"CapMap":{"c":[1,"1"],"n":null},
    "sshHostKeys":["ssh-ed25519 AAA"],"ShareeNode":false,"LastSeen":"2024-01-01T00:00:00Z",
    "KeyExpiry":"2030-01-01T00:00:00Z","Expired":false,
    "Location":{"Country":"Sweden","CountryCode":"SE","City":"Stockholm","CityCode":"STO","Priority":5}})";

// The same peer stands under Peer and as Self, so NodeID is 11 in both.
std::string statusJson() {
    return std::string(R"({"Version":"1.2.3","BackendState":"Running","AuthURL":"",
        "BrindlemeshIPs":["192.0.2.1"],"ExitNodeStatus":{"ID":"nX","Online":true,"BrindlemeshIPs":["192.0.2.9"]},
        "Health":["warning"],"CurrentCrewnet":{"Name":"crew","CrewDNSSuffix":"crew.example.test","CrewDNSEnabled":true},
        "CertDomains":["box.crew.example.test"],"Peer":{"nodekey:1":)") +
           peerJson +
           R"(},"User":{"3":{"ID":3,"DisplayName":"U","LoginName":"u@example.com"}},
        "ClientVersion":{"RunningLatest":true},"Self":)" +
           peerJson + "}";
}

// Parses the text, edits one top-level member and writes it out again. A null pointer removes the
// member, while the text "null" keeps it with a JSON null; the cases for Self depend on that
// difference. The member is a plain key, not a path, so a nested value is changed by passing its
// whole outer value.
std::string with(const std::string& text, const std::string& member, const char* value) {
    auto json = parse(text);
    if (value == nullptr) {
        json.erase(member);
    } else {
        json[member] = parse(value);
    }
    return model::serialize(json);
}

TEST(Status, SelfIsTheMemberSelfAndIsWrittenLast) {
    const auto status = model::decodeDocument<nwkstate::Status>(statusJson());
    ASSERT_TRUE(status.SelfStatus.has_value());
    EXPECT_EQ(status.SelfStatus->NodeID, 11);

    const auto json = model::encode(status);
    // One for each top-level member of statusJson, Self included.
    EXPECT_EQ(json.size(), 12u);
    EXPECT_TRUE(json.contains("Self"));
    EXPECT_FALSE(json.contains("SelfStatus"));
    EXPECT_EQ(json.items().begin().key(), "Version");
    // Walks to the last key, which relies on the JSON object keeping its members in insertion
    // order.
    std::string last;
    for (const auto& item : json.items())
        last = item.key();
    EXPECT_EQ(last, "Self");
    model::testing::roundTrip(status);
    EXPECT_EQ(json, parse(statusJson()));
}

TEST(Status, MemberEdgeCases) {
    struct Case {
        const char* member;
        const char* value;  // null: removed
        bool decodes;
        Kind kind;
        std::string path;
    };
    // Self may be absent or null, but AuthURL must be there, though it may be empty. Failures
    // inside nested values carry the full path, with a map key as one of its steps: Peer holds k,
    // whose object has an ID and lacks NodeID, which gives Peer.k.NodeID.
    const Case cases[] = {
        {"Self", nullptr, true, {}, ""},
        {"Self", "null", true, {}, ""},
        {"AuthURL", nullptr, false, Kind::keyNotFound, "AuthURL"},
        {"AuthURL", "\"\"", true, {}, ""},
        {"CurrentCrewnet", R"({"Name":"c","CrewDNSSuffix":"s"})", false, Kind::keyNotFound,
         "CurrentCrewnet.CrewDNSEnabled"},
        {"ExitNodeStatus", R"({"ID":"x"})", false, Kind::keyNotFound, "ExitNodeStatus.Online"},
        {"Peer", R"({"k":{"ID":"x"}})", false, Kind::keyNotFound, "Peer.k.NodeID"},
    };
    for (const auto& c : cases) {
        const std::string text = with(statusJson(), c.member, c.value);
        if (c.decodes) {
            // For the AuthURL row, decoding without an exception is the whole check.
            const auto status = model::decodeDocument<nwkstate::Status>(text);
            if (std::string(c.member) == "Self") {
                EXPECT_FALSE(status.SelfStatus.has_value());
            }
        } else {
            EXPECT_TRUE(failsWith<nwkstate::Status>(text, c.kind, c.path)) << c.member;
        }
    }
    // A member named after the field does not fill it.
    auto json = parse(statusJson());
    json["SelfStatus"] = json["Self"];
    json.erase("Self");
    EXPECT_FALSE(model::decodeDocument<nwkstate::Status>(model::serialize(json)).SelfStatus);
}

TEST(PeerStatus, RequiredBooleansAndListKinds) {
    for (const char* member : {"Online", "ExitNode", "ExitNodeOption"}) {
        EXPECT_TRUE(failsWith<nwkstate::PeerStatus>(with(peerJson, member, nullptr),
                                                    Kind::keyNotFound, member));
    }
    const auto peer = model::decodeDocument<nwkstate::PeerStatus>(
        with(with(peerJson, "ShareeNode", nullptr), "Expired", nullptr));
    // Both members are false in peerJson, so an empty optional here shows that absence is kept
    // apart from false.
    EXPECT_FALSE(peer.ShareeNode.has_value());
    EXPECT_FALSE(peer.Expired.has_value());
    // A lone string is not taken as a list of one.
    EXPECT_TRUE(failsWith<nwkstate::PeerStatus>(with(peerJson, "PeerAPIURL", "\"http://x\""),
                                                Kind::typeMismatch, "PeerAPIURL"));
}

TEST(PeerStatus, EqualityComparesEveryFieldWithCapMapValuesByKind) {
    const auto a = model::decodeDocument<nwkstate::PeerStatus>(peerJson);
    EXPECT_EQ(a, model::decodeDocument<nwkstate::PeerStatus>(peerJson));
    // Here the string "1" becomes the number 1; next, the null entry n goes away. Both must count
    // as a difference.
    EXPECT_NE(a, model::decodeDocument<nwkstate::PeerStatus>(
                     with(peerJson, "CapMap", R"({"c":[1,1],"n":null})")));
    EXPECT_NE(a, model::decodeDocument<nwkstate::PeerStatus>(
                     with(peerJson, "CapMap", R"({"c":[1,"1"]})")));
    EXPECT_NE(a, model::decodeDocument<nwkstate::PeerStatus>(with(peerJson, "Relay", nullptr)));
    EXPECT_NE(a, model::decodeDocument<nwkstate::PeerStatus>(
                     with(peerJson, "Location", R"({"Country":"Sweden"})")));
    // Copies a and replaces its CapMap with a single entry, so two results can differ in that
    // value alone.
    const auto cap = [&](const char* value) {
        auto peer = a;
        peer.CapMap = std::map<std::string, std::optional<AnyJSONValue>>{
            {"k", model::decodeDocument<AnyJSONValue>(value)}};
        return peer;
    };
    EXPECT_NE(cap("\"1\""), cap("1"));
    EXPECT_EQ(cap("1"), cap("1"));
    nwkstate::PeerStatus decoded;
    model::testing::roundTrip(a, &decoded);
    EXPECT_EQ(decoded, a);
}

TEST(PeerStatusLite, EqualFieldsHashEqually) {
    const nwkstate::PeerStatusLite a{1, 2, "2024-01-01T00:00:00Z", "nodekey:a"};
    nwkstate::PeerStatusLite b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<nwkstate::PeerStatusLite>{}(a), std::hash<nwkstate::PeerStatusLite>{}(b));
    b.TxBytes = 3;
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general; this pins that the changed TxBytes gives another
    // hash for these two.
    EXPECT_NE(std::hash<nwkstate::PeerStatusLite>{}(a), std::hash<nwkstate::PeerStatusLite>{}(b));
    EXPECT_TRUE(failsWith<nwkstate::PeerStatusLite>(R"({"RxBytes":1,"TxBytes":2,"NodeKey":"k"})",
                                                    Kind::keyNotFound, "LastHandshake"));
}

}  // namespace
