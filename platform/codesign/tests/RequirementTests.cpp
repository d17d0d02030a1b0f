/*
 * Checks the requirement language in two stages: texts that Requirement::parse must refuse with a
 * telling message, and texts it accepts, which are then evaluated against a SigningInfo and an
 * AnchorStore. The SigningInfo comes from signing temporary code and running verify on it, so
 * signWith has to come first. The large evaluation table shares one such result across its cases,
 * while the last two tests make their own to vary the signer or the anchors.
 */
#include "platform/codesign/CodeVerifier.h"
#include "platform/codesign/Requirement.h"
#include "platform/codesign/RequirementError.h"
#include "platform/codesign/tests/CodesignTestSupport.h"

#include <gtest/gtest.h>

namespace platform::codesign::testing {
namespace {

struct BadRequirement {
    const char* text;
    const char* messagePart;
};

class RequirementParseErrorTest : public ::testing::TestWithParam<BadRequirement> {};

TEST_P(RequirementParseErrorTest, IsRefusedWithAReason) {
    try {
        Requirement::parse(GetParam().text);
        // FAIL returns from the test when parse accepts the text. An exception other than
        // RequirementError is not caught here and fails the case as well.
        FAIL() << "parsed: " << GetParam().text;
    } catch (const RequirementError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().messagePart), std::string::npos)
            << e.what();
    }
}

// The offset counts from zero: "anchor apple generic " fills 0 to 20 and "and " 21 to 24, which
// puts frobnicate at 25. An operator in the wrong place is reported as an unknown term, because
// after "or" the parser wants a term and reads the second "or" as one. After a complete term, a
// second identifier or a stray parenthesis gives the "or the end" message instead.
INSTANTIATE_TEST_SUITE_P(
    Syntax, RequirementParseErrorTest,
    ::testing::Values(
        BadRequirement{"", "empty requirement"}, BadRequirement{"   ", "empty requirement"},
        BadRequirement{"notarized", "unknown term 'notarized'"},
        BadRequirement{"anchor apple generic and frobnicate",
                       "unknown term 'frobnicate' at offset 25"},
        BadRequirement{"anchor trusted", "unknown anchor"},
        BadRequirement{"anchor", "unknown anchor"},
        BadRequirement{"anchor apple generic and", "expected a term, found end of requirement"},
        BadRequirement{"and anchor apple", "unknown term 'and'"},
        BadRequirement{"anchor apple or or identifier a", "unknown term 'or'"},
        BadRequirement{"identifier", "expected a value"},
        BadRequirement{"identifier a identifier b", "expected 'and', 'or' or the end"},
        BadRequirement{"identifier \"unterminated", "unterminated string"},
        BadRequirement{"identifier a & identifier b", "unexpected character '&'"},
        BadRequirement{"(anchor apple", "expected ')'"},
        BadRequirement{"anchor apple)", "expected 'and', 'or' or the end, found ')'"},
        BadRequirement{"()", "expected a term"}, BadRequirement{"!", "expected a term"},
        BadRequirement{"certificate leaf", "expected '['"},
        BadRequirement{"certificate middle[field.1.2.3]", "expected a certificate position"},
        BadRequirement{"certificate -1[field.1.2.3]", "expected a certificate position"},
        BadRequirement{"certificate leaf[field.1.2.3", "expected ']'"},
        BadRequirement{"certificate leaf[field.abc]", "no dotted object identifier"},
        BadRequirement{"certificate leaf[field.1]", "no dotted object identifier"},
        BadRequirement{"certificate leaf[field.1..2]", "no dotted object identifier"},
        BadRequirement{"certificate leaf[field.1.2.3] = x", "not supported"},
        BadRequirement{"certificate leaf[subject.OU]", "expected '='"},
        BadRequirement{"certificate leaf[subject.XX] = a", "unknown subject attribute 'XX'"},
        BadRequirement{"certificate leaf[issuer.CN] = a", "unknown certificate key 'issuer.CN'"},
        BadRequirement{"certificate leaf[subject.OU] =", "expected a value"}),
    [](const ::testing::TestParamInfo<BadRequirement>& info) {
        // gtest wants unique names without spaces or punctuation, so the index serves and not the
        // text. A row inserted in the middle renumbers the cases after it.
        return "case" + std::to_string(info.index);
    });

// Apart from its size each text here is well formed, so the refusal has to come from a limit, and
// it must arrive as a RequirementError and not as a crash.
TEST(RequirementParse, RefusesHostileNestingAndLength) {
    EXPECT_THROW(Requirement::parse(std::string(500, '(') + "identifier a" + std::string(500, ')')),
                 RequirementError);
    EXPECT_THROW(Requirement::parse(std::string(100000, '!') + "identifier a"), RequirementError);
    // No nesting this time, just breadth: 12 characters plus 5000 times 17 make 85012, with 5001
    // terms in one flat chain.
    std::string chain = "identifier a";
    for (int i = 0; i < 5000; ++i)
        chain += " and identifier a";
    EXPECT_THROW(Requirement::parse(chain), RequirementError);
}

// Evaluation against the real signature of a bundle signed by `good` (leaf, intermediate, root
// after verification).
struct Expectation {
    const char* text;
    bool satisfied;
};

// gtest builds a new fixture object for each case, so the signing result lives in statics. The
// cases share *info_ and must not change it.
class RequirementEvaluationTest : public ::testing::TestWithParam<Expectation> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto bundle = makeBundle(dir_->path(), "Peer");
        signWith(bundle, Signers::shared().good, "test.peer");
        info_ = new SigningInfo(verify(bundle));
    }
    static void TearDownTestSuite() {
        delete info_;
        delete dir_;
    }
    static TempDir* dir_;
    static SigningInfo* info_;
};
TempDir* RequirementEvaluationTest::dir_ = nullptr;
SigningInfo* RequirementEvaluationTest::info_ = nullptr;

TEST_P(RequirementEvaluationTest, Evaluates) {
    const auto anchors = AnchorStore::fromFile(Signers::shared().anchors);
    const auto result = Requirement::parse(GetParam().text).evaluate(*info_, anchors);
    EXPECT_EQ(result.satisfied, GetParam().satisfied) << GetParam().text << ": " << result.reason;
    if (!result.satisfied) {
        EXPECT_FALSE(result.reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, RequirementEvaluationTest,
    ::testing::Values(
        Expectation{daemonRequirement, true}, Expectation{"anchor apple", true},
        Expectation{"identifier test.peer", true}, Expectation{"identifier = \"test.peer\"", true},
        Expectation{"identifier test.pee", false}, Expectation{"identifier \"test.\\peer\"", true},
        Expectation{"certificate 0[field.1.2.840.113635.100.6.1.13]", true},
        Expectation{"certificate 1[field.1.2.840.113635.100.6.1.13]", false},
        Expectation{"certificate 1[field.1.2.840.113635.100.6.2.6] exists", true},
        Expectation{"certificate root[field.1.2.840.113635.100.6.2.6]", false},
        Expectation{"certificate 2[subject.CN] = \"Trusted Root\"", true},
        Expectation{"certificate root[subject.CN] = \"Trusted Root\"", true},
        Expectation{"certificate 3[subject.CN] exists", false},
        Expectation{"certificate leaf[subject.CN] = \"Test Signer\"", true},
        Expectation{"certificate leaf[subject.O] = Test", true},
        Expectation{"certificate leaf[subject.OU] = q8h2k6n4r0", false},
        Expectation{"certificate leaf[subject.C] exists", false},
        // "and" binds tighter than "or".
        Expectation{"identifier other and identifier test.peer or anchor apple generic", true},
        Expectation{"identifier other and (identifier test.peer or anchor apple generic)", false},
        Expectation{"identifier test.peer or identifier other and identifier other", true},
        Expectation{"(identifier test.peer or identifier other) and identifier other", false},
        Expectation{"identifier a or identifier b or identifier test.peer", true},
        Expectation{"!identifier other", true},
        Expectation{"!(identifier other or identifier test.peer)", false},
        Expectation{"!!anchor apple generic", true},
        Expectation{"((anchor apple generic)) and !(certificate leaf[subject.OU] = X)", true}),
    [](const ::testing::TestParamInfo<Expectation>& info) {
        return "case" + std::to_string(info.index);
    });

TEST(RequirementEvaluation, CertificateTermsNeedATrustedChain) {
    TempDir dir;
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    signWith(exe, Signers::shared().underUntrustedRoot, "test.peer");
    // verify takes no anchors and succeeds here. The same info serves both stores below, so the
    // store alone decides the different outcomes.
    const SigningInfo info = verify(exe);
    const auto anchors = AnchorStore::fromFile(Signers::shared().anchors);

    // The certificate says OU=Q8H2K6N4R0, but nothing vouches for it.
    const auto ou =
        Requirement::parse("certificate leaf[subject.OU] = Q8H2K6N4R0").evaluate(info, anchors);
    EXPECT_FALSE(ou.satisfied);
    EXPECT_NE(ou.reason.find("cannot hold"), std::string::npos) << ou.reason;
    EXPECT_TRUE(Requirement::parse("identifier test.peer or anchor apple generic")
                    .evaluate(info, anchors)
                    .satisfied);
    // Negation turns the failed anchor term into a pass, so "!anchor apple" is met by a signature
    // whose root is not trusted.
    EXPECT_TRUE(Requirement::parse("!anchor apple").evaluate(info, anchors).satisfied);

    // Trusting that root too makes the same signature pass.
    const AnchorStore both(Certificate::fromPem(Signers::shared().trusted.rootPem() +
                                                Signers::shared().untrusted.rootPem()));
    EXPECT_TRUE(Requirement::parse(daemonRequirement).evaluate(info, both).satisfied);
}

// For a missing or malformed file fromFile returns a store without usable roots, so the failure
// shows up as an unsatisfied result and not as an exception. The signer is the good one, which
// leaves the store as the cause.
TEST(RequirementEvaluation, UnusableAnchorStoreTrustsNothing) {
    TempDir dir;
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    signWith(exe, Signers::shared().good, "test.peer");
    const SigningInfo info = verify(exe);
    const auto requirement = Requirement::parse("anchor apple generic");

    const auto missing = AnchorStore::fromFile(dir.path() / "absent.pem");
    const auto result = requirement.evaluate(info, missing);
    EXPECT_FALSE(result.satisfied);
    EXPECT_NE(result.reason.find("absent.pem"), std::string::npos) << result.reason;

    // The PEM markers are intact but the body is not base64, so the file is found and still yields
    // no certificate.
    writeFile(dir.path() / "junk.pem",
              "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    const auto junk = AnchorStore::fromFile(dir.path() / "junk.pem");
    EXPECT_FALSE(junk.loadError().empty());
    EXPECT_FALSE(requirement.evaluate(info, junk).satisfied);
}

}  // namespace
}  // namespace platform::codesign::testing
