/*
 * Checks the Notify message and the records it carries: state, preferences, peer changes and
 * engine status. Notify itself has optional fields only, so a message may hold any subset of them,
 * while several nested records have required members whose absence fails the whole decode. Each
 * record is tested alone first, and a final message then combines them to check the nesting and
 * the error paths.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/model/Coding.h"
#include "core/model/nwk/Notify.h"
#include "core/model/tests/ModelTestSupport.h"

namespace {

using Kind = model::DecodingError::Kind;
using model::testing::failsWith;
using model::testing::parse;

// Holds both required and optional members. The Prefs tests derive their inputs by removing some,
// and the full message at the end splices this text in unchanged, so it must stay a valid object.
const char* const prefsJson = R"({"ControlURL":"https://control.example.com","RouteAll":false,
    "CorpDNS":true,"WantRunning":true,"LoggedOut":false,"ShieldsUp":false,
    "AdvertiseRoutes":["10.0.0.0/24"],"AdvertiseTags":["tag:a"],"ExitNodeID":"",
    "ExitNodeAllowLANAccess":false,"ForceDaemon":false,"Hostname":"box",
    "AutoUpdate":{"Check":true,"Apply":false},"AutoExitNode":"any","RunWebClient":false})";

// Works on a parsed copy and returns text, so calls can be nested to drop several members.
std::string without(const std::string& text, const char* member) {
    auto json = parse(text);
    json.erase(member);
    return model::serialize(json);
}

TEST(Notify, EmptyObjectHasNoFields) {
    const auto notify = model::decodeDocument<nwk::Notify>("{}");
    EXPECT_FALSE(notify.Version || notify.LoginFinished || notify.State || notify.Prefs ||
                 notify.InitialStatus || notify.LocalTCPPort || notify.UserProfiles ||
                 notify.Health || notify.DriveShares);
    EXPECT_EQ(model::encodeDocument(notify), "{}");
}

TEST(Notify, EmptyMessageMarkersTellByPresence) {
    struct Case {
        const char* value;
        bool present;
    };
    // Any value other than null marks the field as present, even a number or a text. The value
    // itself is not kept: 5 is written back as {}, and null leaves the member out altogether.
    for (const Case c : {Case{"{}", true}, Case{"true", true}, Case{"5", true}, Case{"\"x\"", true},
                         Case{"[1]", true}, Case{R"({"a":1})", true}, Case{"null", false}}) {
        const auto notify = model::decodeDocument<nwk::Notify>(
            std::string(R"({"LoginFinished":)") + c.value + R"(,"FilesWaiting":)" + c.value + "}");
        EXPECT_EQ(notify.LoginFinished.has_value(), c.present) << c.value;
        EXPECT_EQ(notify.FilesWaiting.has_value(), c.present) << c.value;
        EXPECT_EQ(model::encode(notify),
                  c.present ? parse(R"({"LoginFinished":{},"FilesWaiting":{}})") : parse("{}"));
    }
}

TEST(Notify, StateIsAnIntegerFromZeroToSix) {
    EXPECT_EQ(model::decodeDocument<nwk::Notify>(R"({"State":6})").State, nwk::State::Running);
    // An integer outside 0 to 6 has the right type but no matching case, hence dataCorrupted. The
    // name of a state as text is already the wrong type.
    EXPECT_TRUE(failsWith<nwk::Notify>(R"({"State":7})", Kind::dataCorrupted, "State"));
    EXPECT_TRUE(failsWith<nwk::Notify>(R"({"State":-1})", Kind::dataCorrupted, "State"));
    EXPECT_TRUE(failsWith<nwk::Notify>(R"({"State":"Running"})", Kind::typeMismatch, "State"));
    EXPECT_EQ(model::encodeDocument(nwk::Notify{.State = nwk::State::NeedsLogin}),
              R"({"State":2})");
}

TEST(NwkState, ConstructionFromIntegersAndTheListOfCases) {
    EXPECT_EQ(nwk::stateFromRawValue(0), nwk::State::NoState);
    EXPECT_EQ(nwk::stateFromRawValue(3), nwk::State::NeedsMachineAuth);
    EXPECT_FALSE(nwk::stateFromRawValue(7).has_value());
    EXPECT_FALSE(nwk::stateFromRawValue(-1).has_value());
    ASSERT_EQ(nwk::allStates.size(), 7u);
    // The position in allStates must equal the raw value. Inserting or reordering a case without
    // keeping the two in step fails here.
    for (std::size_t i = 0; i < nwk::allStates.size(); ++i) {
        EXPECT_EQ(nwk::rawValue(nwk::allStates[i]), static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(std::hash<nwk::State>{}(nwk::State::Running),
              std::hash<nwk::State>{}(nwk::State::Running));
}

TEST(Prefs, PresenceEqualityAndRoundTrip) {
    EXPECT_TRUE(failsWith<nwk::Prefs>(without(prefsJson, "RunWebClient"), Kind::keyNotFound,
                                      "RunWebClient"));
    // These three members are optional, whereas RunWebClient above is required even though it is a
    // plain flag.
    auto lean = model::decodeDocument<nwk::Prefs>(
        without(without(without(prefsJson, "AutoUpdate"), "ForceDaemon"), "AutoExitNode"));
    EXPECT_FALSE(lean.AutoUpdate || lean.ForceDaemon || lean.AutoExitNode);
    const auto json = model::encode(lean);
    EXPECT_FALSE(json.contains("AutoUpdate") || json.contains("ForceDaemon") ||
                 json.contains("AutoExitNode"));

    auto withEmptyAutoUpdate = lean;
    // An AutoUpdate with nothing set is not the same as none: the two compare unequal, and the
    // empty one is written as {} and not left out.
    withEmptyAutoUpdate.AutoUpdate = nwk::AutoUpdatePrefs{};
    EXPECT_NE(lean, withEmptyAutoUpdate);
    EXPECT_EQ(model::encode(withEmptyAutoUpdate)["AutoUpdate"], model::Json::object());

    nwk::Prefs decoded;
    const auto full = model::decodeDocument<nwk::Prefs>(prefsJson);
    EXPECT_EQ(model::testing::roundTrip(full, &decoded), parse(prefsJson));
    EXPECT_EQ(decoded, full);
}

TEST(PeerChange, NodeIDIsRequired) {
    EXPECT_TRUE(failsWith<nwk::PeerChange>(R"({"Online":true})", Kind::keyNotFound, "NodeID"));
    const auto change = model::decodeDocument<nwk::PeerChange>(R"({"NodeID":9,"LastSeen":"t"})");
    EXPECT_EQ(change.NodeID(), 9);
    EXPECT_EQ(change.LastSeen, "t");
    EXPECT_FALSE(change.Online.has_value());
    // No result is examined here because roundTrip itself expects both encodings to agree.
    model::testing::roundTrip(nwk::PeerChange(5, true, "t", "k"));
}

TEST(EngineStatus, LivePeersIsRequiredAndMayBeEmpty) {
    const auto engine = model::decodeDocument<nwk::EngineStatus>(
        R"({"RBytes":1,"WBytes":2,"NumLive":0,"LivePeers":{}})");
    // An empty map is accepted but a missing one is not, so a sender without live peers still has
    // to write {}.
    EXPECT_TRUE(engine.LivePeers.empty());
    EXPECT_TRUE(failsWith<nwk::EngineStatus>(R"({"RBytes":1,"WBytes":2,"NumLive":0})",
                                             Kind::keyNotFound, "LivePeers"));
    nwk::EngineStatus a{1, 2, 1, {{"k1", {1, 2, "t", "n1"}}, {"k2", {3, 4, "t", "n2"}}}};
    nwk::EngineStatus b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<nwk::EngineStatus>{}(a), std::hash<nwk::EngineStatus>{}(b));
    // The change is made inside one map entry while the keys and totals stay the same, so both ==
    // and the hash must go down into the peers' values.
    b.LivePeers["k2"].RxBytes = 5;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<nwk::EngineStatus>{}(a), std::hash<nwk::EngineStatus>{}(b));
    nwk::EngineStatus decoded;
    model::testing::roundTrip(a, &decoded);
    EXPECT_EQ(decoded, a);
}

TEST(Notify, FullMessageRoundTrips) {
    // Leaves out the optional Node members. It is used twice below, as a single object in
    // SelfChange and as a list element in PeersChanged.
    const std::string node = R"({"ID":7,"StableID":"s","Name":"n","User":3,"Key":"k","Hostinfo":{},
        "ComputedName":"n","ComputedNameWithHost":"n"})";
    const std::string text =
        std::string(R"({"Version":"1.0","SessionID":"s","ErrMessage":"e",
        "LoginFinished":{},"FilesWaiting":{},"State":6,"Prefs":)") +
        prefsJson +
        R"(,"InitialStatus":{"Version":"1","BackendState":"Running","AuthURL":""},
        "SelfChange":)" +
        node + R"(,"Engine":{"RBytes":1,"WBytes":2,"NumLive":0,"LivePeers":{}},
        "BrowseToURL":"https://login.example.com","LocalTCPPort":41112,
        "IncomingFiles":[{"Name":"a.txt","Started":"t","DeclaredSize":10,"Received":5,"Done":false}],
        "ClientVersion":{"LatestVersion":"1.2"},
        "DriveShares":[{"name":"docs","path":"/home/u/docs","bookmarkData":"Ym9vaw=="}],
        "Health":{"Warnings":{"w":null}},"SuggestedExitNode":"nX",
        "PeerChangedPatch":[{"NodeID":7,"Online":false}],"PeersChanged":[)" +
        node +
        R"(],"PeersRemoved":[1,2],"UserProfiles":{"3":{"ID":3,"DisplayName":"U","LoginName":"u"}}})";
    const auto notify = model::decodeDocument<nwk::Notify>(text);
    // The JSON is compared, not the records, because DriveShares get a new uuid on each decode and
    // would never be equal. It can match the input exactly since the markers are already {} and no
    // unknown members are present.
    EXPECT_EQ(model::testing::roundTrip(notify), parse(text));
    EXPECT_TRUE(
        failsWith<nwk::Notify>(R"({"IncomingFiles":[{"Name":"a","Started":"t","DeclaredSize":1}]})",
                               Kind::keyNotFound, "IncomingFiles[0].Received"));
}

}  // namespace
