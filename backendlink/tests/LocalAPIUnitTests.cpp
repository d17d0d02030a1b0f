// The LocalAPI client's parts that need no backend process: errors and their texts, the error
// body, file targets, the profile cache, request building, response rules, the clean-up, and
// many files sent to a small HTTP server inside this process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <unordered_set>

#include "backendlink/CacheError.h"
#include "backendlink/DataCache.h"
#include "backendlink/FileTarget.h"
#include "backendlink/GoError.h"
#include "backendlink/LocalAPICredentials.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/LocalAPIError.h"
#include "backendlink/UserDefaultsStorage.h"
#include "backendlink/testing/LocalAPITestSupport.h"
#include "core/logging/BMLog.h"
#include "core/model/Coding.h"
#include "platform/foundation/json/testing/HostileJSON.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/url/Base64.h"
#include "platform/foundation/version/BuildVersion.h"
#include "platform/net/testing/TestHTTPServer.h"
#include "standins/netext/Crewnet.h"
#include "tests/support/TestSupport.h"

namespace {

using backendlinktest::FixedCredentials;
using backendlinktest::runWithMain;
using platform::foundation::NSLocalizedString;
using platform::foundation::URL;
using platform::net::HTTPURLResponse;
using platform::net::URLError;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters as raw bytes without a terminating zero, the form in which the client
// takes response bodies.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Preferences and temporary files of this binary stay in a folder of its own.
const std::filesystem::path& scratch = bmtest::binaryScratch("bm-localapi-unit");

// Opens the suite of that name and clears nothing. Two calls with the same name reach the same
// values, which the profile cache test relies on, so tests that must not see each other's entries
// need different names.
std::shared_ptr<OfflineStorage> freshStorage(const std::string& suite) {
    return std::make_shared<UserDefaultsStorage>(
        *platform::defaults::UserDefaults::withSuiteName(suite));
}

// --- Errors and their texts ------------------------------------------------------------------

TEST(LocalAPIErrorTexts, ComeFromTheStringsTable) {
    // The table next to the test binary is found: no key comes back as itself.
    for (const char* key :
         {"errSecureStorage", "errPermissionDenied", "errVersionMismatch %@ %@", "errInternal",
          "localAPIStatusError (%@) (%@)", "localAPIVersionMismatchError (%@) (%@)",
          "localAPIBadResponse", "localAPIURLRequestError", "localAPIBugReportError",
          "localAPIJSONEncodeError", "localAPINotConnectedError", "localAPINoCredentialsError",
          "localAPINoSessionIDError"}) {
        // The %@ placeholders are part of the key, so a key has to match the table including their
        // number and brackets.
        EXPECT_NE(NSLocalizedString(key), key) << key;
        EXPECT_FALSE(NSLocalizedString(key).empty()) << key;
    }
}

TEST(LocalAPIErrorTexts, StatusErrorDescriptionFollowsTheBody) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // The rows show the order of the rules. A body containing "SecureStorageError." wins over the
    // status, so the first 403 reports secure storage. Next, 401 and 403 mean permission denied,
    // even with a body such as "go away". Otherwise the body is the text, and an empty body falls
    // back to the internal error.
    const std::vector<Case> cases{
        {403, "read failed: SecureStorageError.noKey", NSLocalizedString("errSecureStorage")},
        {500, "SecureStorageError.", NSLocalizedString("errSecureStorage")},
        {500, "securestorageerror.", "securestorageerror."},  // the match is case-sensitive
        {401, "", NSLocalizedString("errPermissionDenied")},
        {403, "go away", NSLocalizedString("errPermissionDenied")},
        {404, "", NSLocalizedString("errInternal")},
        {404, "no such thing", "no such thing"},
    };
    for (const auto& c : cases) {
        const auto error = LocalAPIError::statusError(c.status, c.body);
        EXPECT_EQ(error.errorDescription(), c.expected) << c.status << " " << c.body;
        // what() carries the same text, so code that catches the error as a plain std::exception
        // shows the same message.
        EXPECT_STREQ(error.what(), c.expected.c_str());
    }
    const auto recovery = LocalAPIError::statusError(500, "boom").recoverySuggestion();
    // Both placeholders have to be filled, the status and the body; a remaining %@ would mean that
    // an argument was not inserted.
    EXPECT_NE(recovery.find("500"), std::string::npos) << recovery;
    EXPECT_NE(recovery.find("boom"), std::string::npos) << recovery;
    EXPECT_EQ(recovery.find("%@"), std::string::npos) << recovery;
}

TEST(LocalAPIErrorTexts, OtherCases) {
    const auto mismatch = LocalAPIError::versionMismatch("1.2.3-ta-gb", "9.9.9-tc-gd");
    for (const auto& text : {mismatch.errorDescription(), mismatch.recoverySuggestion()}) {
        EXPECT_NE(text.find("1.2.3-ta-gb"), std::string::npos) << text;
        EXPECT_NE(text.find("9.9.9-tc-gd"), std::string::npos) << text;
        // The position matters as much as the presence: the client's version has to be named
        // before the server's, or the message would tell the user the reverse.
        EXPECT_LT(text.find("1.2.3-ta-gb"), text.find("9.9.9-tc-gd")) << text;
    }
    using C = LocalAPIError::Case;
    const std::vector<std::pair<C, const char*>> plain{
        {C::localAPIBadResponse, "localAPIBadResponse"},
        {C::localAPIURLRequestError, "localAPIURLRequestError"},
        {C::localAPIBugReportError, "localAPIBugReportError"},
        {C::localAPIJSONEncodeError, "localAPIJSONEncodeError"},
        {C::notConnected, "localAPINotConnectedError"},
        {C::noCredentials, "localAPINoCredentialsError"},
        {C::noSessionID, "localAPINoSessionIDError"},
    };
    // The cases without a payload share one general description. What tells them apart for the
    // user is the recovery suggestion, which is looked up under each case's own key.
    for (const auto& [c, key] : plain) {
        const LocalAPIError error(c);
        EXPECT_EQ(error.errorDescription(), NSLocalizedString("errInternal")) << key;
        EXPECT_EQ(error.recoverySuggestion(), NSLocalizedString(key)) << key;
    }
}

TEST(LocalAPIErrorTexts, DescriptionPrintsCaseAndPayload) {
    // Quotes, backslashes and line breaks in the body are escaped, so the description stays on one
    // line. The tests against real processes compare log lines with this exact form.
    EXPECT_EQ(LocalAPIError::statusError(409, "file \"a\\b\"\n").description(),
              R"(localAPIStatusError(status: 409, body: "file \"a\\b\"\n"))");
    EXPECT_EQ(LocalAPIError::versionMismatch("a", "b").description(),
              R"(localAPIVersionMismatchError(clientVersion: "a", serverVersion: "b"))");
    EXPECT_EQ(LocalAPIError(LocalAPIError::Case::notConnected).description(), "notConnected");
    EXPECT_EQ(CacheError::notFound().description(), "notFound");
    EXPECT_NE(CacheError::notFound(), CacheError::deserializationFailed());
}

// --- Error body and file targets -------------------------------------------------------------

TEST(GoErrorCoding, NeedsTheErrorKey) {
    // Unknown keys are ignored, but Error must be present in this exact spelling and hold a
    // string. The client relies on the refusal: a body that fails here is reported as plain text.
    EXPECT_EQ(model::decodeDocument<GoError>(R"({"Error":"boom","Other":1})").Error, "boom");
    EXPECT_THROW(model::decodeDocument<GoError>(R"({"error":"boom"})"), model::DecodingError);
    EXPECT_THROW(model::decodeDocument<GoError>(R"({"Error":5})"), model::DecodingError);
    EXPECT_EQ(model::encodeDocument(GoError("x")), R"({"Error":"x"})");
    EXPECT_STREQ(GoError("x").what(), "x");
}

class FileTargetCoding : public testing::Test {
  protected:
    // The stand-in's own reply: real nodes with every field the backend sends.
    nlohmann::json reply = Crewnet::demo().fileTargets();
    // Decodes the first element anew on each call, so a test can change its copy without affecting
    // the next one.
    FileTarget first() { return model::decodeDocument<FileTarget>(reply.at(0).dump()); }
};

TEST_F(FileTargetCoding, DecodesTheBackendsReply) {
    auto targets = model::decodeDocument<std::vector<FileTarget>>(reply.dump());
    ASSERT_EQ(targets.size(), reply.size());
    // Compares a field with the raw JSON, so swapped or shifted elements would be noticed and not
    // just a wrong count.
    EXPECT_EQ(targets[0].Node.StableID, reply[0]["Node"]["StableID"].get<std::string>());
    EXPECT_TRUE(model::decodeDocument<std::vector<FileTarget>>("[]").empty());

    nlohmann::json element = reply.at(0);
    // An owner of null is read like a missing one, and the unknown key is skipped.
    element["owner"] = nullptr;
    element["extra"] = "ignored";
    EXPECT_FALSE(model::decodeDocument<FileTarget>(element.dump()).owner);

    // One target without its address makes the whole list fail; the decoder does not return the
    // remaining ones.
    nlohmann::json broken = reply;
    broken[0].erase("PeerAPIURL");
    EXPECT_THROW(model::decodeDocument<std::vector<FileTarget>>(broken.dump()),
                 model::DecodingError);
}

TEST_F(FileTargetCoding, EncodesOwnerOnlyWhenPresent) {
    // Without an owner the key is left out entirely instead of being written as null. With one,
    // encoding and decoding have to give back an equal target.
    FileTarget target = first();
    target.owner.reset();
    EXPECT_FALSE(nlohmann::json::parse(model::encodeDocument(target)).contains("owner"));
    target.owner = crewcfg::UserProfile{};
    target.owner->LoginName = "someone@example.com";
    const auto encoded = nlohmann::json::parse(model::encodeDocument(target));
    EXPECT_EQ(encoded["owner"]["LoginName"], "someone@example.com");
    EXPECT_EQ(model::decodeDocument<FileTarget>(encoded.dump()), target);
}

// Equality looks at the owner and the address, but not at the node's stable ID. The hash leaves
// the owner out, which is allowed: equal targets must share a hash, while unequal ones may
// collide.
TEST_F(FileTargetCoding, EqualityAndHash) {
    const FileTarget a = first();
    FileTarget b = a;
    b.Node.StableID += "-other";  // outside the node's equality
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FileTarget>()(a), std::hash<FileTarget>()(b));

    // A default-constructed owner and no owner are different values, although they hash alike.
    FileTarget withOwner = a;
    withOwner.owner = crewcfg::UserProfile{};
    FileTarget withoutOwner = a;
    withoutOwner.owner.reset();
    EXPECT_NE(withOwner, withoutOwner);
    EXPECT_EQ(std::hash<FileTarget>()(withOwner), std::hash<FileTarget>()(withoutOwner));

    FileTarget otherURL = a;
    otherURL.PeerAPIURL += "x";
    EXPECT_NE(a, otherURL);
    FileTarget sameAsWithout = b;
    sameAsWithout.owner.reset();
    // The last two differ only in the stable ID, so they count as one entry. The first differs by
    // its owner and stays separate despite the equal hash, which makes two.
    std::unordered_set<FileTarget> set{withOwner, withoutOwner, sameAsWithout};
    EXPECT_EQ(set.size(), 2u);
}

// --- Profile cache ---------------------------------------------------------------------------

nwklocal::LoginProfile demoProfile() {
    // Goes through JSON text, so the profile is built by the same decoder that reads a backend
    // reply.
    return model::decodeDocument<nwklocal::LoginProfile>(Crewnet::demo().currentProfile().dump());
}

// Steps one key through its states: nothing stored, a value of the wrong kind, data that is no
// JSON, a good profile and finally removal. The order matters, as each step replaces what the one
// before left in the shared storage.
TEST(DataCacheTests, ReadsWhatItWroteAndTellsWhyNot) {
    auto storage = freshStorage("localapi.cache.roundtrip");
    DataCache<nwklocal::LoginProfile> cache(storage, "brindlemesh.cached.currentProfile");

    try {
        cache.get();
        ADD_FAILURE() << "nothing stored";
    } catch (const CacheError& e) {
        EXPECT_EQ(e, CacheError::notFound());
    }

    // A stored value that is not a data object is treated as if nothing were there, so the result
    // is notFound and not a decoding failure.
    storage->set(platform::foundation::PlistValue("a string, not data"), cache.key);
    // The inner catch checks which cache error it was and throws it again, so the outer macro also
    // notices when nothing is thrown at all.
    EXPECT_THROW(
        try { cache.get(); } catch (const CacheError& e) {
            EXPECT_EQ(e, CacheError::notFound());
            throw;
        },
        CacheError);

    // This time the value is a data object, so it is found, but a lone "{" is incomplete JSON and
    // decoding fails.
    storage->set(platform::foundation::PlistValue(platform::foundation::PlistData(bytes("{"))),
                 cache.key);
    EXPECT_THROW(
        try { cache.get(); } catch (const CacheError& e) {
            EXPECT_EQ(e, CacheError::deserializationFailed());
            throw;
        },
        CacheError);

    const auto profile = demoProfile();
    cache.set(profile);
    EXPECT_EQ(cache.get(), profile);
    // Stored as a data object holding the JSON text, so other readers can decode it too.
    const auto stored = storage->object(cache.key);
    // Ends the test if the entry is missing or of another kind, because the next line dereferences
    // it.
    ASSERT_TRUE(stored && stored->isData());
    const std::string text(stored->data()->begin(), stored->data()->end());
    EXPECT_EQ(model::decodeDocument<nwklocal::LoginProfile>(text), profile);

    // Another cache over the same defaults domain sees it: it lives in the domain's file.
    DataCache<nwklocal::LoginProfile> again(freshStorage("localapi.cache.roundtrip"), cache.key);
    EXPECT_EQ(again.get(), profile);
    // Removing through the second cache has to be visible through the first. That holds only if a
    // cache keeps no copy of its own and asks the storage each time.
    again.remove();
    EXPECT_FALSE(cache.hasValue());
}

// --- Judging and decoding responses ----------------------------------------------------------

class ResponseRules : public testing::Test {
  protected:
    // The URL is a mere filler here; the tests vary the status and the header fields.
    HTTPURLResponse answer(int status,
                           std::vector<std::pair<std::string, std::string>> fields = {}) {
        return HTTPURLResponse(*URL::fromString("http://127.0.0.1:1/localapi/v0/x"), status,
                               std::move(fields));
    }
    // Returns the error instead of checking it, so one caller can look at its case, status and
    // body separately.
    LocalAPIError statusErrorOf(int status, const Bytes& body) {
        try {
            client->validateResponse(body, answer(status), std::nullopt);
        } catch (const LocalAPIError& e) {
            return e;
        }
        // Reached when the status was accepted. The failure is recorded first, and the error
        // returned afterwards is of another case, so the caller's comparisons fail too.
        ADD_FAILURE() << "accepted status " << status;
        return LocalAPIError(LocalAPIError::Case::noSessionID);
    }

    std::shared_ptr<LocalAPIClientImpl> client =
        std::make_shared<LocalAPIClientImpl>(freshStorage("localapi.rules"));
};

TEST_F(ResponseRules, StatusAndBody) {
    // Statuses from 200 up to 299 pass, and the body is handed back unchanged. An empty body is
    // fine as long as it is present.
    EXPECT_EQ(client->validateResponse(bytes("ok"), answer(200), std::nullopt), bytes("ok"));
    EXPECT_EQ(client->validateResponse(Bytes{}, answer(204), std::nullopt), Bytes{});
    EXPECT_EQ(client->validateResponse(bytes("x"), answer(299), std::nullopt), bytes("x"));

    struct Case {
        int status;
        Bytes body;
        std::string expected;
    };
    // The error text is the value under Error if the body decodes that way, otherwise the body
    // itself as text. The lower-case key does not count, so that JSON is kept whole. The bytes ff
    // fe are not valid UTF-8, so no text can be made and the result is empty. The row with 300
    // marks the lower end of the refused statuses.
    const std::vector<Case> cases{
        {300, bytes("moved"), "moved"},
        {500, bytes(R"({"Error":"disk on fire"})"), "disk on fire"},
        {500, bytes(R"({"error":"lower case key"})"), R"({"error":"lower case key"})"},
        {502, bytes("plain words"), "plain words"},
        {500, Bytes{0xff, 0xfe, 'x'}, ""},
        {404, Bytes{}, ""},
    };
    for (const auto& c : cases) {
        const auto error = statusErrorOf(c.status, c.body);
        EXPECT_EQ(error.errorCase(), LocalAPIError::Case::localAPIStatusError);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.body(), c.expected);
    }
}

TEST_F(ResponseRules, TransportErrorsAndMissingParts) {
    const URLError lost(URLError::Code::networkConnectionLost);
    try {
        // A status of 500 is passed together with the transport error. The transport error has to
        // win, since a broken connection says more than whatever arrived before it.
        client->validateResponse(bytes("x"), answer(500), lost);
        ADD_FAILURE() << "no error";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::networkConnectionLost);
    }
    // One row lacks the data, the other the response. Without a transport error to explain the
    // gap, either one is a bad response, even though the status in the first row is 200.
    for (auto [data, response] :
         {std::pair{std::optional<Bytes>{}, std::optional<HTTPURLResponse>{answer(200)}},
          std::pair{std::optional<Bytes>{bytes("x")}, std::optional<HTTPURLResponse>{}}}) {
        try {
            client->validateResponse(data, response, std::nullopt);
            ADD_FAILURE() << "accepted";
        } catch (const LocalAPIError& e) {
            EXPECT_EQ(e.errorCase(), LocalAPIError::Case::localAPIBadResponse);
        }
    }
}

TEST_F(ResponseRules, VersionHeaderByItsExactName) {
    const std::string own(platform::foundation::buildVersion());
    // A header with the client's own version passes. The answers in the tests above carry no
    // version header at all and pass as well, so only a differing value is refused.
    EXPECT_EQ(client->validateResponse(bytes("x"), answer(200, {{"Brindlemesh-Version", own}}),
                                       std::nullopt),
              bytes("x"));
    // Another spelling of the name is another key of the header dictionary.
    EXPECT_EQ(client->validateResponse(bytes("x"), answer(200, {{"brindlemesh-version", "0"}}),
                                       std::nullopt),
              bytes("x"));
    // The status is 200 and the body is valid JSON, yet the differing version makes the answer
    // unusable.
    try {
        client->validateResponse(bytes("{}"), answer(200, {{"Brindlemesh-Version", "0.0.1"}}),
                                 std::nullopt);
        ADD_FAILURE() << "accepted another version";
    } catch (const LocalAPIError& e) {
        EXPECT_EQ(e, LocalAPIError::versionMismatch(own, "0.0.1"));
    }
    backendlinktest::drainMain();  // the notification finds no handler and does nothing
}

// An outcome holds either the body or an exception. Two exact phrases are recognised before
// decoding and become notConnected; other bodies go to the JSON decoder.
TEST(DecodeResponse, KnownTextsMeanNotConnected) {
    using Outcome = LocalAPIClientImpl::ResponseOutcome;
    auto decode = [](std::string_view body) {
        return LocalAPIClientImpl::decodeResponse<nwklocal::LoginProfile>(Outcome(bytes(body)));
    };
    for (const char* text : {"not connected", "file sharing not enabled by Brindlemesh admin"}) {
        try {
            decode(text);
            ADD_FAILURE() << text;
        } catch (const LocalAPIError& e) {
            EXPECT_EQ(e.errorCase(), LocalAPIError::Case::notConnected) << text;
        }
    }
    // The phrases have to match to the letter: a capital N or a trailing line break sends the body
    // to the decoder. "[]" is valid JSON, but a profile needs an object.
    for (const char* text : {"Not connected", "not connected\n", "", "[]"}) {
        EXPECT_THROW(decode(text), model::DecodingError) << text;
    }
    EXPECT_EQ(decode(Crewnet::demo().currentProfile().dump()), demoProfile());
    // An earlier failure travels inside the outcome and is thrown again with its own type, without
    // an attempt to decode.
    const Outcome failed = std::make_exception_ptr(CacheError::notFound());
    EXPECT_THROW(LocalAPIClientImpl::decodeResponse<nwklocal::LoginProfile>(failed), CacheError);
}

TEST(HostileJSON, RefusedByEveryDecoderOfTheBackendLink) {
    using Outcome = LocalAPIClientImpl::ResponseOutcome;
    const auto credentials = [](std::string_view text) {
        return LocalAPICredentials::decode(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    const std::string credentialsReply = R"({"port":"41112","token":"t0k"})";
    const std::string target = Crewnet::demo().fileTargets().at(0).dump();
    const std::string profile = Crewnet::demo().currentProfile().dump();
    // Pairs a valid document with the decoder that reads it. The functions drop their results, so
    // decoders of different types fit into one list and the loop watches only for exceptions.
    struct Decoder {
        const char* name;
        std::string valid;
        std::function<void(std::string_view)> decode;
    };
    const std::vector<Decoder> decoders = {
        {"credentials", credentialsReply, [&](std::string_view text) { credentials(text); }},
        {"file target", target,
         [](std::string_view text) {
             LocalAPIClientImpl::decodeResponse<FileTarget>(Outcome(bytes(text)));
         }},
        {"current profile", profile,
         [](std::string_view text) {
             LocalAPIClientImpl::decodeResponse<nwklocal::LoginProfile>(Outcome(bytes(text)));
         }},
        {"error body", R"({"Error":"boom"})",
         [](std::string_view text) { (void)model::decodeDocument<GoError>(text); }},
    };
    for (const auto& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        // The untouched document has to decode first. If it did not, the refusals below would
        // prove nothing about the variants.
        ASSERT_NO_THROW(decoder.decode(decoder.valid));
        for (const auto& hostile : platform::foundation::testing::hostileVariants(decoder.valid)) {
            SCOPED_TRACE(hostile.name);
            try {
                decoder.decode(hostile.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const model::DecodingError& error) {
                // The kind separates a refused document from a missing key or a wrong type, which
                // would point to the model instead of the JSON.
                EXPECT_EQ(error.kind(), model::DecodingError::Kind::dataCorrupted);
                // Refused as a whole, before anything was read from it.
                EXPECT_EQ(error.pathText(), "");
            }
        }
    }
    // The first of two members of one name wins, even when the second is of the wrong kind.
    using platform::foundation::testing::withLaterDuplicate;
    // The second token "other" has no effect. In the next check the later port is the number 5,
    // which would be a type mismatch if it were looked at, and the file target gets a later null
    // in the same way.
    EXPECT_EQ(credentials(withLaterDuplicate(credentialsReply, "token", R"("other")")).token,
              "t0k");
    EXPECT_EQ(credentials(withLaterDuplicate(credentialsReply, "port", "5")).port, "41112");
    EXPECT_EQ(model::decodeDocument<FileTarget>(withLaterDuplicate(target, "PeerAPIURL", "null")),
              model::decodeDocument<FileTarget>(target));
}

// Two kinds of failure are covered: a value of the wrong type, where the whole printed text is
// fixed, and broken JSON with the token inside, where the text must not repeat it.
TEST(CredentialsCoding, ErrorsArePrintedAsThePlatformPrintsThemAndNeverQuoteTheToken) {
    const auto decode = [](std::string_view text) {
        return LocalAPICredentials::decode(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    try {
        // The port is text in the credentials, so a JSON number is refused and not converted.
        decode(R"({"port":41112,"token":"s3cret"})");
        ADD_FAILURE() << "decoded";
    } catch (const model::DecodingError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "typeMismatch(Swift.String, Swift.DecodingError.Context(codingPath: "
                  "[CodingKeys(stringValue: \"port\", intValue: nil)], debugDescription: "
                  "\"Expected to decode String but found number instead.\", underlyingError: nil))");
        // what() gives the detailed form for logs, while this one is the general sentence for
        // users, without field names or values.
        EXPECT_EQ(error.localizedDescription(),
                  "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    try {
        // The closing brace is missing, so parsing fails after the token has been read, which is
        // where a message quoting its input would reveal it.
        decode(R"({"port":"1","token":"s3cret")");
        ADD_FAILURE() << "decoded";
    } catch (const model::DecodingError& error) {
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
    // Fixes the written form: port before token, no blanks, and the port as a string, matching
    // what decode() accepts.
    const auto encoded = LocalAPICredentials{"1", "t"}.encode();
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), R"({"port":"1","token":"t"})");
}

// --- Building requests -----------------------------------------------------------------------

class RequestBuilding : public testing::Test {
  protected:
    // Sets a new fetcher on each call, so a test can vary the port from request to request. The
    // token stays the same, and no body is given.
    platform::net::URLRequest build(
        std::string port, LocalAPIEndpoint endpoint, std::optional<std::string> path,
        HTTPMethod method, std::optional<std::map<std::string, std::string>> headers = {}) {
        client->credentialFetcher =
            std::make_shared<FixedCredentials>(LocalAPICredentials{std::move(port), "s3cret"});
        return runWithMain(client->makeRequest(endpoint, std::move(path), method,
                                               std::move(headers), std::nullopt));
    }
    std::shared_ptr<LocalAPIClientImpl> client =
        std::make_shared<LocalAPIClientImpl>(freshStorage("localapi.requests"));
};

TEST_F(RequestBuilding, PortTextIsReadStrictly) {
    // Accepted are digits with at most one leading plus. Blanks, letters, a minus sign and a
    // hexadecimal prefix are refused, and so is a number too large for 64 bits, whose signed
    // maximum is 9223372036854775807.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"41234", 41234},       {"+41234", 41234},      {"", std::nullopt},
        {"41a", std::nullopt},  {"4 1", std::nullopt},  {" 41", std::nullopt},
        {"-41", std::nullopt},  {"+-41", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, port] : cases) {
        const auto request =
            build(text, LocalAPIEndpoint::fileTargets, std::nullopt, HTTPMethod::get);
        // A port that cannot be read does not stop the request from being built. The URL then
        // simply has no port, while scheme, host and path stay as usual.
        EXPECT_EQ(request.url.port(), port) << "'" << text << "'";
        EXPECT_EQ(request.url.host(), "127.0.0.1");
        EXPECT_EQ(request.url.scheme(), "http");
        EXPECT_EQ(request.url.path(), "/localapi/v0/file-targets");
    }
}

TEST_F(RequestBuilding, PathMethodHeadersAndTimeOut) {
    const auto request =
        build("8080", LocalAPIEndpoint::filePut, "nodeStable1/my report.txt", HTTPMethod::put,
              std::map<std::string, std::string>{{"X-Extra", "1"}});
    // The blank becomes %20, but the slash between the node and the file name stays a separator.
    EXPECT_EQ(request.url.percentEncodedPath(),
              "/localapi/v0/file-put/nodeStable1/my%20report.txt");
    EXPECT_EQ(request.httpMethod, "PUT");
    EXPECT_EQ(request.timeoutInterval, 60.0);
    EXPECT_EQ(request.cachePolicy, platform::net::CachePolicy::useProtocolCachePolicy);
    const auto& fields = request.allHTTPHeaderFields();
    // Checks the count before the indexed reads below. The order is fixed too: authorization,
    // capability, then the caller's own fields.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0],
              (std::pair<std::string, std::string>{
                  "Authorization", "Basic " + platform::foundation::base64Encoded("self:s3cret")}));
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"Brindlemesh-Cap", "150"}));
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"X-Extra", "1"}));

    // Without a path nothing is appended, not even a trailing slash.
    const auto profiles =
        build("8080", LocalAPIEndpoint::profilesCurrent, std::nullopt, HTTPMethod::get);
    EXPECT_EQ(profiles.url.absoluteString(), "http://127.0.0.1:8080/localapi/v0/profiles/current");
    EXPECT_EQ(profiles.httpMethod, "GET");
}

TEST_F(RequestBuilding, WithoutFetcherNotConnectedAndOnlyAVerboseLine) {
    backendlinktest::VerboseLogLines log;
    // Unlike the other tests here, this one calls makeRequest directly, because build() would put
    // a fetcher back.
    client->credentialFetcher.reset();
    try {
        runWithMain(client->makeRequest(LocalAPIEndpoint::fileTargets, std::nullopt,
                                        HTTPMethod::get, std::nullopt, std::nullopt));
        ADD_FAILURE() << "built a request";
    } catch (const LocalAPIError& e) {
        // The missing fetcher is reported as notConnected and not as noCredentials, so callers
        // handle it like a backend that is not connected.
        EXPECT_EQ(e.errorCase(), LocalAPIError::Case::notConnected);
    }
    // Recording ends before the lines are read, so the count below covers just the call above.
    log.stop();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("LocalAPI - no credential fetcher set"), std::string::npos) << lines[0];
}

// --- Clean-up of temporary copies ------------------------------------------------------------

TEST(RemoveTemporaryFiles, OnlyInsideTheTemporaryDirectory) {
    namespace fs = std::filesystem;
    // The clean-up compares against this binary's temporary directory. The sibling shares its
    // leading characters without being inside it, and the third folder is reached below through a
    // ".." step.
    const fs::path tmp = scratch / "tmp";
    const fs::path sibling = scratch / "tmp-sibling";
    const fs::path elsewhere = scratch / "kept";
    for (const auto& dir : {tmp / "copies", sibling, elsewhere})
        fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file exists on disk before
    // the clean-up runs.
    auto touch = [](const fs::path& path) { std::ofstream(path) << "data"; };
    touch(tmp / "a.txt");
    touch(tmp / "copies" / "b.txt");
    touch(sibling / "c.txt");
    touch(elsewhere / "d.txt");

    LocalAPIClientImpl client(freshStorage("localapi.cleanup"));
    // Passes one path of each kind in a single call: a file, a folder with content, two paths
    // outside, one that does not exist and the temporary directory itself. The missing one must
    // not stop the call or raise an error.
    client.removeTemporaryFiles({
        URL::fileURLWithPath((tmp / "a.txt").string()),
        URL::fileURLWithPath((tmp / "copies").string()),
        URL::fileURLWithPath((sibling / "c.txt").string()),
        // Leaves the directory once standardised.
        URL::fileURLWithPath((tmp / ".." / "kept" / "d.txt").string()),
        URL::fileURLWithPath((tmp / "missing.txt").string()),
        URL::fileURLWithPath(tmp.string()),
    });
    EXPECT_FALSE(fs::exists(tmp / "a.txt"));
    // A folder inside the temporary directory goes together with the file in it.
    EXPECT_FALSE(fs::exists(tmp / "copies"));
    EXPECT_TRUE(fs::exists(sibling / "c.txt"));
    EXPECT_TRUE(fs::exists(elsewhere / "d.txt"));
    // The directory itself does not count as being inside itself, so it survives although it was
    // in the list.
    EXPECT_TRUE(fs::exists(tmp));
}

// --- Many files at once ----------------------------------------------------------------------

TEST(SendManyFiles, AllArriveOverAtMostSixConnectionsToABackendWithASmallBacklog) {
    namespace fs = std::filesystem;
    // An ordinary backlog: a client that opened a connection per file would overflow it.
    TestHTTPServer backend(
        [](const TestHTTPServer::Request&) {
            // Each reply names the client's own version, so the version check passes and an upload
            // can fail only for reasons this test is about.
            return TestHTTPServer::Reply{TestHTTPServer::response(
                200, "OK",
                {{"Brindlemesh-Version", std::string(platform::foundation::buildVersion())}}, "")};
        },
        {.backlog = 5, .keepAlive = true});
    auto client = std::make_shared<LocalAPIClientImpl>(freshStorage("localapi.many"));
    client->credentialFetcher = std::make_shared<FixedCredentials>(
        LocalAPICredentials{std::to_string(backend.port()), "t"});
    FileTarget target;
    target.Node.StableID = "nStable1";

    // Far more files than the six connections allowed and the backlog of five, so opening one
    // connection per file would be noticed.
    constexpr int kFiles = 1500;
    const fs::path dir = scratch / "many";
    fs::create_directories(dir);
    std::vector<URL> files;
    std::map<std::string, std::string> expected;  // request target → body
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        // The padding varies from 0 to 600 dots: file 8 gets 8 % 7 * 100 = 100 of them. Different
        // lengths and the name inside make a body that ended up under the wrong target visible.
        const std::string content = "content of " + name + std::string(i % 7 * 100, '.');
        std::ofstream(dir / name, std::ios::binary) << content;
        files.push_back(URL::fileURLWithPath((dir / name).string()));
        // Keyed by the request target the server will see, so the comparison below does not depend
        // on the order of arrival.
        expected["/localapi/v0/file-put/nStable1/" + name] = content;
    }

    const auto result = runWithMain(client->sendFiles(target, files, nullptr, false));
    // There is one entry per file, since all the URLs differ. The count after it shows that each
    // of them is true.
    ASSERT_EQ(result.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(std::count_if(result.begin(), result.end(), [](const auto& r) { return r.second; }),
              kFiles);
    std::map<std::string, std::string> received;
    for (const auto& request : backend.requests()) {
        EXPECT_EQ(request.method, "PUT");
        // A second request for the same target would replace the first here, so the map compares
        // which files arrived and with what content, not how often.
        received[request.target] = request.body;
    }
    EXPECT_EQ(received, expected);
    EXPECT_LE(backend.mostConnectionsAtOnce(), 6u);
    EXPECT_GE(backend.connectionsAccepted(), 1u);
    // With 1500 requests over at most six accepted connections, at least one connection has
    // carried 250 or more, which is possible only if it is reused.
    EXPECT_LE(backend.connectionsAccepted(), 6u);  // kept alive, not opened again per file
    // The folder lies in the binary's scratch area and not in a fixture's temporary directory, so
    // the test removes it itself.
    fs::remove_all(dir);
}

}  // namespace
