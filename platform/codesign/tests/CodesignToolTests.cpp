/*
 * Runs the signing tool and the development certificate script as separate programs and judges
 * them by exit status and printed text. The usual path is to make certificates, copy the helper
 * program, sign the copy and verify it under a chosen anchor file. The tool's expected statuses
 * form a contract: 0 for success, 1 for unsigned code or unusable input, 2 for a wrong command
 * line, 3 for a requirement that is not met or does not parse.
 */
#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/tests/CodesignTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform::codesign::testing {
namespace {

// Builds an entry for runProcess, so the choice of anchors reaches one child process and not the
// test's own environment.
std::string anchorsVariable(const std::filesystem::path& anchors) {
    return std::string("BM_CODESIGN_ANCHORS=") + anchors.string();
}

// Makes a chain, signs a bundle with it and verifies that bundle under two anchor files. The
// bundle is the same both times, so the anchors alone decide between status 0 and 3.
TEST(DevCertificates, ScriptMakesAChainTheDaemonAccepts) {
    TempDir dir;
    const auto certs = dir.path() / "devcerts";
    auto made = runProcess({devCertScript().string(), certs.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct stat st {};
    ASSERT_EQ(::stat((certs / "leaf.key").c_str(), &st), 0);
    // 077 masks the group and other bits: mode 0600 leaves 0, while 0644 would leave 044.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the key is readable by others";

    // Running it again changes nothing.
    const std::string chain = readFile(certs / "chain.pem");
    made = runProcess({devCertScript().string(), certs.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // New certificates could be just as valid, so it takes a comparison of the content to show
    // that the old ones were kept.
    EXPECT_EQ(readFile(certs / "chain.pem"), chain);

    const auto bundle = makeBundle(dir.path(), "Peer");
    const auto signedUp =
        runProcess({toolProgram().string(), "sign", "--key", (certs / "leaf.key").string(),
                    "--certs", (certs / "chain.pem").string(), "--identifier", "test.peer",
                    "--team", team, bundle.string()});
    ASSERT_EQ(signedUp.exitCode, 0) << signedUp.err;

    const auto verified =
        runProcess({toolProgram().string(), "verify", "-R", daemonRequirement, bundle.string()},
                   {anchorsVariable(certs / "root.pem")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("identifier: test.peer\n"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("team: Q8H2K6N4R0\n"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("requirement satisfied"), std::string::npos) << verified.out;

    // Under this test's own anchors the development root is a stranger.
    const auto stranger =
        runProcess({toolProgram().string(), "verify", "-R", daemonRequirement, bundle.string()},
                   {anchorsVariable(Signers::shared().anchors)});
    EXPECT_EQ(stranger.exitCode, 3) << stranger.err;
    EXPECT_NE(stranger.err.find("trusted anchor"), std::string::npos) << stranger.err;
}

// The script's optional second argument becomes the leaf's OU. It is checked from both sides: the
// daemon's requirement must refuse it, and one naming that team must accept it.
TEST(DevCertificates, ScriptTakesTheTeamAsOrganisationalUnit) {
    TempDir dir;
    const auto certs = dir.path() / "devcerts";
    ASSERT_EQ(runProcess({devCertScript().string(), certs.string(), "A1B2C3D4E5"}).exitCode, 0);
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    ASSERT_EQ(runProcess({toolProgram().string(), "sign", "--key", (certs / "leaf.key").string(),
                          "--certs", (certs / "chain.pem").string(), "--identifier", "test.peer",
                          "--team", "A1B2C3D4E5", exe.string()})
                  .exitCode,
              0);
    const auto env = anchorsVariable(certs / "root.pem");
    const auto other = runProcess(
        {toolProgram().string(), "verify", "-R", daemonRequirement, exe.string()}, {env});
    EXPECT_EQ(other.exitCode, 3) << other.err;
    // Status 3 alone would also fit a missing marker or an unknown root; the text shows that the
    // OU was the reason.
    EXPECT_NE(other.err.find("the OU is \"A1B2C3D4E5\""), std::string::npos) << other.err;
    EXPECT_EQ(runProcess({toolProgram().string(), "verify", "-R",
                          "anchor apple generic and certificate leaf[subject.OU] = A1B2C3D4E5",
                          exe.string()},
                         {env})
                  .exitCode,
              0);

    // A team with a space in it, then no directory at all: both count as wrong usage.
    const auto bad = runProcess({devCertScript().string(), (dir.path() / "x").string(), "a b"});
    EXPECT_EQ(bad.exitCode, 2) << bad.err;
    EXPECT_EQ(runProcess({devCertScript().string()}).exitCode, 2);
}

TEST(CodesignTool, SignsWithEntitlementsAndReportsFailures) {
    TempDir dir;
    // Making the signers also sets BM_CODESIGN_ANCHORS in this process. The verify runs below
    // inherit it, which the "anchor apple generic" check needs.
    const Signers& signers = Signers::shared();
    writeFile(dir.path() / "key.pem", signers.good.keyPem);
    writeFile(dir.path() / "chain.pem", signers.good.chainPem);
    writeFile(dir.path() / "ents.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>com.apple.application-identifier</key><string>Q8H2K6N4R0.test.peerd</string>"
              "</dict></plist>\n");
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    const auto tool = toolProgram().string();
    const std::vector<std::string> signArgs = {tool,           "sign",
                                               "--key",        (dir.path() / "key.pem").string(),
                                               "--certs",      (dir.path() / "chain.pem").string(),
                                               "--identifier", "test.peerd",
                                               "--team",       team};

    // Unsigned first.
    auto result = runProcess({tool, "verify", exe.string()});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("is not signed"), std::string::npos) << result.err;

    // Works on a copy, so that the array case below can start from the same options again; the
    // target goes last.
    auto args = signArgs;
    args.insert(args.end(), {"--entitlements", (dir.path() / "ents.plist").string(), exe.string()});
    result = runProcess(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    result = runProcess({tool, "verify", exe.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("entitlement: com.apple.application-identifier = "
                              "\"Q8H2K6N4R0.test.peerd\""),
              std::string::npos)
        << result.out;
    // Counting starts at 0 with the leaf, so this line shows that the signature carries the
    // issuer's certificate too.
    EXPECT_NE(result.out.find("certificate 1: "), std::string::npos) << result.out;

    result = runProcess(
        {tool, "verify", "-R", "identifier test.peerd and anchor apple generic", exe.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    result = runProcess({tool, "verify", "-R", "identifier test.peerd and sealed", exe.string()});
    // The identifier term holds, yet one unknown word spoils the whole text, because parsing comes
    // before evaluation.
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find("unknown term 'sealed'"), std::string::npos) << result.err;

    writeFile(dir.path() / "array.plist", "<plist version=\"1.0\"><array/></plist>");
    args = signArgs;
    args.insert(args.end(),
                {"--entitlements", (dir.path() / "array.plist").string(), exe.string()});
    result = runProcess(args);
    // The file is a property list, but entitlements need a dictionary at the top. The command line
    // itself is right, hence 1 and not 2.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("not a dictionary"), std::string::npos) << result.err;

    // The first element spells out its type, from which the type of the whole list is deduced. A
    // failure prints the number of arguments: 5 points to the --bogus case, 2 to either frob or
    // verify without a path.
    for (const std::vector<std::string>& usage : {std::vector<std::string>{tool},
                                                  {tool, "frob"},
                                                  {tool, "verify"},
                                                  {tool, "verify", "-R"},
                                                  {tool, "sign", exe.string()},
                                                  {tool, "verify", "--bogus", "x", exe.string()},
                                                  {tool, "verify", "a", "b"}}) {
        EXPECT_EQ(runProcess(usage).exitCode, 2) << usage.size();
    }
}

TEST(BuildSigning, TargetsSignedByTheBuildVerify) {
    // Made by bm_codesign_executable / bm_codesign_bundle with the build's development
    // certificates.
    const auto devRoot = std::filesystem::path(BM_CODESIGN_DEVCERTS_DIR) / "root.pem";
    for (const auto* path : {BM_CODESIGN_DEVSIGNED_BARE, BM_CODESIGN_DEVSIGNED_BUNDLE}) {
        const auto result =
            runProcess({toolProgram().string(), "verify", "-R", daemonRequirement, path},
                       {anchorsVariable(devRoot)});
        EXPECT_EQ(result.exitCode, 0) << path << ": " << result.err;
    }
    const auto bare = runProcess({toolProgram().string(), "verify", BM_CODESIGN_DEVSIGNED_BARE});
    EXPECT_NE(bare.out.find("identifier: test.devsigned.bare"), std::string::npos) << bare.out;
    EXPECT_NE(bare.out.find("Q8H2K6N4R0.test.devsigned.bare"), std::string::npos) << bare.out;
    // The appended trailer must not keep the program from loading: it still runs and returns 42,
    // where death by a signal would show as more than 128.
    EXPECT_EQ(runProcess({BM_CODESIGN_DEVSIGNED_BARE}).exitCode, 42);
}

}  // namespace
}  // namespace platform::codesign::testing
