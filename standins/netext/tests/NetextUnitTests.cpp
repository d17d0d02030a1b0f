#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "standins/netext/Crewnet.h"
#include "standins/netext/FaultPlan.h"
#include "standins/netext/InboxPath.h"
#include "standins/netext/LocalAPIRoutes.h"
#include "standins/netext/LocalAPIToken.h"
#include "standins/netext/NetextOptions.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using netexttest::basicAuthorization;
using nlohmann::json;

TEST(InboxPath, OnlySinglePathComponentsReachTheInbox) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"photo.jpg", true}, {"with blank.txt", true},
        {".hidden", true},   {"...", true},
        {"", false},         {".", false},
        {"..", false},       {"a/b", false},
        {"/etc", false},     {"../x", false},
        {"x/..", false},     {std::string("a\0b", 3), false},
    };
    const std::filesystem::path root = "/inbox";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSinglePathComponent(c.name), c.accepted);
        auto path = inboxFilePath(root, "nDevice", c.name);
        ASSERT_EQ(path.has_value(), c.accepted);
        if (path) {
            EXPECT_EQ(path->parent_path(), root / "nDevice");
            EXPECT_EQ(path->filename(), c.name);
        }
        // The device part obeys the same rule.
        EXPECT_EQ(inboxFilePath(root, c.name, "f").has_value(), c.accepted);
    }
}

TEST(LocalAPIToken, RandomHexAndOnlyTheRightBasicCredentialsMatch) {
    const std::string token = makeLocalAPIToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(makeLocalAPIToken(), token);

    struct Case {
        const char* name;
        std::string header;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"right", basicAuthorization("self", token), true},
        {"scheme in capitals", "BASIC " + basicAuthorization("self", token).substr(6), true},
        {"wrong token", basicAuthorization("self", token + "x"), false},
        {"token prefix", basicAuthorization("self", token.substr(0, 63)), false},
        {"empty password", basicAuthorization("self", ""), false},
        {"other user", basicAuthorization("admin", token), false},
        {"no user", basicAuthorization("", token), false},
        {"bearer", "Bearer " + token, false},
        {"not base64", "Basic !!!!", false},
        {"no credentials", "Basic ", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(authorizationMatches(c.header, token), c.matches);
    }
}

TEST(Crewnet, DemoHasOwnTaggedAndSharedDevicesWithOwners) {
    const Crewnet demo = Crewnet::demo();
    const json targets = demo.fileTargets();
    const std::int64_t self = demo.currentProfile()["UserProfile"]["ID"];
    std::set<std::string> systems;
    int own = 0, online = 0, offline = 0, tagged = 0;
    std::set<std::int64_t> sharers;
    for (const auto& t : targets) {
        ASSERT_TRUE(t["PeerAPIURL"].is_string());
        const json& node = t["Node"];
        ASSERT_TRUE(t.contains("owner"));
        EXPECT_EQ(t["owner"]["ID"], node["User"]);
        if (node["User"] == self) {
            ++own;
            systems.insert(node["Hostinfo"]["OS"].get<std::string>());
            (node["Online"].get<bool>() ? online : offline)++;
        }
        if (t["owner"]["LoginName"] == "tagged-devices") ++tagged;
        if (node.contains("Sharer")) sharers.insert(node["Sharer"].get<std::int64_t>());
    }
    EXPECT_GE(own, 3);
    EXPECT_GE(systems.size(), 3u);
    EXPECT_GE(online, 1);
    EXPECT_GE(offline, 1);
    EXPECT_GE(tagged, 1);
    EXPECT_EQ(sharers.size(), 2u);
    EXPECT_TRUE(demo.hasDevice(targets[0]["Node"]["StableID"].get<std::string>()));
    EXPECT_FALSE(demo.hasDevice("nNoSuchDevice"));
    // The printed demo is a crewnet file that reads back to the same replies.
    const Crewnet again = Crewnet::fromJSON(demo.toJSON());
    EXPECT_EQ(again.fileTargets(), targets);
    EXPECT_EQ(again.currentProfile(), demo.currentProfile());
}

TEST(Crewnet, BadFilesAreRefusedNamingTheMember) {
    const json good = json::parse(R"({
        "profile": {"ID": "p", "Name": "n", "Key": "k", "LocalUserID": "1",
                    "UserProfile": {"ID": 1, "DisplayName": "D", "LoginName": "l"}},
        "devices": [{"Node": {"ID": 1, "StableID": "nA", "Name": "a", "User": 1, "Key": "k",
                              "Hostinfo": {}, "ComputedName": "a",
                              "ComputedNameWithHost": "a"},
                     "PeerAPIURL": "http://a"}]
    })");
    EXPECT_NO_THROW(Crewnet::fromJSON(good));
    EXPECT_EQ(Crewnet::fromJSON(good).fileTargets()[0]["PeerAPIURL"], "http://a");
    // No users listed: no owner is made up.
    EXPECT_FALSE(Crewnet::fromJSON(good).fileTargets()[0].contains("owner"));

    struct Case {
        const char* name;
        std::function<void(json&)> spoil;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"no profile", [](json& d) { d.erase("profile"); }, "crewnet.profile"},
        {"profile user id as text", [](json& d) { d["profile"]["UserProfile"]["ID"] = "1"; },
         "UserProfile.ID"},
        {"node without StableID", [](json& d) { d["devices"][0]["Node"].erase("StableID"); },
         "devices[0].Node.StableID"},
        {"node ID as text", [](json& d) { d["devices"][0]["Node"]["ID"] = "1"; },
         "devices[0].Node.ID"},
        {"StableID twice", [](json& d) { d["devices"].push_back(d["devices"][0]); }, "used twice"},
        {"devices not a list", [](json& d) { d["devices"] = json::object(); }, "devices"},
        {"bad fault",
         [](json& d) {
             d["faults"] = {{"delayMs", -1}};
         },
         "delayMs"},
        {"unknown fault",
         [](json& d) {
             d["faults"] = {{"explode", true}};
         },
         "explode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = good;
        c.spoil(doc);
        try {
            Crewnet::fromJSON(doc);
            ADD_FAILURE() << "accepted";
        } catch (const CrewnetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(Crewnet, LoadRefusesMissingAndMalformedFiles) {
    bmtest::TemporaryDirectory dir{"bm-netext-test"};
    EXPECT_THROW(Crewnet::load(dir.path() / "absent.json"), CrewnetError);
    std::ofstream(dir.path() / "bad.json") << "{ not json";
    EXPECT_THROW(Crewnet::load(dir.path() / "bad.json"), CrewnetError);
}

TEST(NetextOptions, FlagsBecomeFaultsAndBadOnesAreRefused) {
    auto options =
        NetextOptions::parse({"--inbox", "/x", "--fault", "file-targets=503:busy", "--delay-ms",
                              "20", "--no-xpc-reply", "--version", "9", "crew.json"});
    EXPECT_EQ(options.inboxRoot, "/x");
    EXPECT_EQ(*options.crewnetFile, "crew.json");
    EXPECT_EQ(options.version, "9");
    EXPECT_FALSE(options.faults.answerXPC);
    EXPECT_EQ(options.faults.delay, std::chrono::milliseconds(20));
    const EndpointFault* fault = options.faults.forEndpoint("file-targets");
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->status, 503);
    EXPECT_EQ(fault->body, "busy");

    auto sharing = NetextOptions::parse({"--sharing-disabled"});
    EXPECT_EQ(sharing.faults.forEndpoint("file-targets")->body,
              "file sharing not enabled by Brindlemesh admin");
    EXPECT_EQ(sharing.faults.forEndpoint("file-targets")->status, 200);

    for (std::vector<std::string> bad : {std::vector<std::string>{"--inbox"},
                                         {"--delay-ms", "soon"},
                                         {"--fault", "=500"},
                                         {"--fault", "file-targets=abc"},
                                         {"--what"},
                                         {"a.json", "b.json"}}) {
        EXPECT_THROW(NetextOptions::parse(bad), UsageError) << bad[0];
    }
}

class Routes : public testing::Test {
  protected:
    LocalAPIRoutes make(FaultPlan faults = {}) {
        return LocalAPIRoutes(Crewnet::demo(), std::move(faults), "/inbox", token, "1.2.3-tA-gB");
    }
    LocalAPIRoute get(const LocalAPIRoutes& routes, const std::string& target,
                      const std::string& method = "GET") {
        return routes.route(method, target, auth, std::string_view("150"));
    }
    static const LocalAPIReply& reply(const LocalAPIRoute& r) {
        return std::get<LocalAPIReply>(r.action);
    }

    std::string token = makeLocalAPIToken();
    std::string auth = basicAuthorization("self", token);
};

TEST_F(Routes, AuthenticationAndCapabilityComeFirst) {
    auto routes = make();
    auto none = routes.route("GET", "/localapi/v0/file-targets", std::nullopt, "150");
    EXPECT_EQ(reply(none).status, 401u);
    EXPECT_TRUE(reply(none).challenge);
    EXPECT_EQ(json::parse(reply(none).body)["Error"], "unauthorized");
    EXPECT_EQ(reply(none).body.find(token), std::string::npos);
    auto wrong = routes.route("GET", "/localapi/v0/no-such", std::string_view("Basic eDp5"), "150");
    EXPECT_EQ(reply(wrong).status, 401u);
    auto noCap = routes.route("GET", "/localapi/v0/file-targets", auth, std::nullopt);
    EXPECT_EQ(reply(noCap).status, 400u);
}

TEST_F(Routes, EndpointsAnswerTheirDocumentsOrErrors) {
    auto routes = make();
    auto targets = get(routes, "/localapi/v0/file-targets");
    EXPECT_EQ(reply(targets).status, 200u);
    EXPECT_EQ(json::parse(reply(targets).body), Crewnet::demo().fileTargets());
    auto profile = get(routes, "/localapi/v0/profiles/current?x=1");
    EXPECT_EQ(json::parse(reply(profile).body), Crewnet::demo().currentProfile());

    struct Case {
        const char* method;
        const char* target;
        unsigned status;
    };
    for (const Case& c :
         std::vector<Case>{{"GET", "/localapi/v0/status", 404},
                           {"GET", "/localapi/v0/", 404},
                           {"GET", "/other/file-targets", 404},
                           {"POST", "/localapi/v0/file-targets", 405},
                           {"GET", "/localapi/v0/file-put/nDemoMac1CNTRL/a", 405},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL", 400},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL/a/b", 400},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL/..", 400},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL/%2E%2E", 400},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL/a%2Fb", 400},
                           {"PUT", "/localapi/v0/file-put/nDemoMac1CNTRL/a%00", 400},
                           {"PUT", "/localapi/v0/file-put/%2E%2E/a", 400},
                           {"PUT", "/localapi/v0/file-put/nUnknown/a", 404}}) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto r = get(routes, c.target, c.method);
        ASSERT_TRUE(std::holds_alternative<LocalAPIReply>(r.action));
        EXPECT_EQ(reply(r).status, c.status);
        EXPECT_TRUE(json::parse(reply(r).body)["Error"].is_string());
    }

    auto put = get(routes, "/localapi/v0/file-put/nDemoMac1CNTRL/my%20file.txt", "PUT");
    const auto& upload = std::get<LocalAPIUpload>(put.action);
    EXPECT_EQ(upload.destination, std::filesystem::path("/inbox/nDemoMac1CNTRL/my file.txt"));
    EXPECT_FALSE(upload.fault);
}

TEST_F(Routes, FaultsReplaceAnswersAndAddDelays) {
    FaultPlan faults;
    faults.delay = std::chrono::milliseconds(5);
    faults.version = "9.9.9-tX-gY";
    faults.endpoints["file-targets"] = {200, "not connected", std::chrono::milliseconds(7)};
    faults.endpoints["profiles/current"] = {500, std::nullopt, {}};
    faults.endpoints["file-put"] = {409, std::nullopt, {}};
    auto routes = make(faults);
    EXPECT_EQ(routes.version(), "9.9.9-tX-gY");

    auto targets = get(routes, "/localapi/v0/file-targets");
    EXPECT_EQ(reply(targets).status, 200u);
    EXPECT_EQ(reply(targets).body, "not connected");
    EXPECT_EQ(targets.delay, std::chrono::milliseconds(12));
    auto profile = get(routes, "/localapi/v0/profiles/current");
    EXPECT_EQ(reply(profile).status, 500u);
    EXPECT_TRUE(json::parse(reply(profile).body)["Error"].is_string());
    auto put = get(routes, "/localapi/v0/file-put/nDemoMac1CNTRL/f", "PUT");
    EXPECT_EQ(std::get<LocalAPIUpload>(put.action).fault->status, 409u);
}

TEST_F(Routes, AFaultForOneFileNameWinsForThatNameOnly) {
    FaultPlan faults;
    faults.endpoints["file-put/my file.txt"] = {500, std::nullopt, std::chrono::milliseconds(3)};
    auto perFileOnly = make(faults);
    const auto& faulted =
        get(perFileOnly, "/localapi/v0/file-put/nDemoMac1CNTRL/my%20file.txt", "PUT");
    const auto& upload = std::get<LocalAPIUpload>(faulted.action);
    ASSERT_TRUE(upload.fault);
    EXPECT_EQ(upload.fault->status, 500u);
    EXPECT_TRUE(json::parse(upload.fault->body)["Error"].is_string());
    EXPECT_EQ(faulted.delay, std::chrono::milliseconds(3));
    EXPECT_FALSE(
        std::get<LocalAPIUpload>(
            get(perFileOnly, "/localapi/v0/file-put/nDemoMac1CNTRL/other.txt", "PUT").action)
            .fault);

    faults.endpoints["file-put"] = {409, std::nullopt, {}};
    auto both = make(faults);
    EXPECT_EQ(std::get<LocalAPIUpload>(
                  get(both, "/localapi/v0/file-put/nDemoMac1CNTRL/my%20file.txt", "PUT").action)
                  .fault->status,
              500u);
    EXPECT_EQ(std::get<LocalAPIUpload>(
                  get(both, "/localapi/v0/file-put/nDemoMac1CNTRL/other.txt", "PUT").action)
                  .fault->status,
              409u);
}

}  // namespace
