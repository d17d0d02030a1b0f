/*
 * Signs temporary executables and bundles with test identities, then checks the resulting bytes,
 * what verify reads back, and which inputs are refused. In a bare executable the signed data is
 * layered: a CodeDirectory encoded as a property list is the content of a CMS signature, which
 * SignatureTrailer frames behind the program bytes. Some tests take these layers apart or replace
 * a single one, to see the refusal come from the right place. Others check running processes
 * through a descriptor, once the process has reported that it is ready.
 */
#include "platform/codesign/CmsSignature.h"
#include "platform/codesign/CodeDirectory.h"
#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/CodeSigner.h"
#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/CodeVerifier.h"
#include "platform/codesign/SignatureTrailer.h"
#include "platform/codesign/tests/CodesignTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace platform::codesign::testing {
namespace {

using foundation::PlistDictionary;
using foundation::PlistValue;

// Returns the message of the CodeSignError that action throws; other exception types pass through
// to the test. ADD_FAILURE is used because FAIL returns without a value and does not compile in a
// function returning a string. The empty result then makes a caller's search for a message part
// fail too.
std::string expectSignError(const std::function<void()>& action) {
    try {
        action();
    } catch (const CodeSignError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no CodeSignError";
    return {};
}

// A trailer leaves an ELF file loadable because the loader follows the program headers and ignores
// bytes behind the segments. The count of 2 excludes the program name.
TEST(SignedCode, StillRuns) {
    TempDir dir;
    const auto bare = makeBareExecutable(dir.path(), "peerd");
    const auto bundle = makeBundle(dir.path(), "Peer");
    signWith(bare, Signers::shared().good, "test.bare");
    signWith(bundle, Signers::shared().good, "test.bundle");
    for (const auto& exe : {bare, bundle / "Contents" / "MacOS" / "Peer"}) {
        const auto result = runProcess({exe.string(), "one", "two"});
        EXPECT_EQ(result.exitCode, 42) << exe << ": " << result.err;
        EXPECT_EQ(result.out, "signed program ran with 2 arguments\n");
    }
}

TEST(SignedCode, BareTrailerFollowsTheProgramAndIsReplacedOnResigning) {
    TempDir dir;
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    const std::string original = readFile(exe);
    ::chmod(exe.c_str(), 0751);

    // The second round signs a file that already carries a trailer. If the old one were kept,
    // original.size() + length + footerSize would fall short of the file size compared below.
    for (const auto* chain : {&Signers::shared().good, &Signers::shared().otherTeam}) {
        signWith(exe, *chain, chain == &Signers::shared().good ? "test.first" : "test.second");
        const std::string signedBytes = readFile(exe);
        // Also guards the unsigned subtractions below, which would wrap on a file shorter than the
        // footer.
        ASSERT_GT(signedBytes.size(), original.size() + SignatureTrailer::footerSize);
        EXPECT_EQ(signedBytes.substr(0, original.size()), original);
        EXPECT_EQ(signedBytes.substr(signedBytes.size() - 8), "BMCSIG01");
        std::uint64_t length = 0;
        // The footer ends with an 8-byte length, least significant byte first, and the 8-byte
        // magic. Going from byte 7 down to 0 puts each byte in its place: 10 02 followed by six
        // zeros gives (0x02 << 8) | 0x10 = 528. The cast to an unsigned byte matters where char is
        // signed, since 0xf0 would otherwise set all the higher bits.
        for (int i = 7; i >= 0; --i) {
            length = (length << 8) |
                     static_cast<std::uint8_t>(
                         signedBytes[signedBytes.size() - 16 + static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(original.size() + length + SignatureTrailer::footerSize, signedBytes.size());
        // The signature proper parses as CMS on its own.
        const std::string cms = signedBytes.substr(original.size(), length);
        EXPECT_NO_THROW(CmsSignature::open(
            std::span(reinterpret_cast<const std::uint8_t*>(cms.data()), cms.size())));
        struct stat st {};
        ASSERT_EQ(::stat(exe.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission bits. Signing has to carry over
        // the mode 0751 set before the loop.
        EXPECT_EQ(st.st_mode & 07777, 0751u);
    }
    const SigningInfo info = verify(exe);
    EXPECT_EQ(info.identifier, "test.second");
    EXPECT_EQ(info.certificates.front().subjectValues("OU"),
              std::vector<std::string>{"Z7Y6X5W4V3"});
}

// The result must be the same however the code is named, so given just the executable, verify has
// to find the bundle around it.
TEST(SignedCode, VerificationReportsWhatWasSigned) {
    TempDir dir;
    const auto bundle = makeBundle(dir.path(), "Peer", true, ".appex");
    PlistDictionary entitlements;
    entitlements.set("com.apple.application-identifier", "Q8H2K6N4R0.test.peer");
    entitlements.set("com.apple.security.app-sandbox", true);
    entitlements.set("groups", foundation::PlistArray{PlistValue("a"), PlistValue("b")});
    signWith(bundle, Signers::shared().good, "test.peer", entitlements);

    // Through the bundle, through its executable, and through a descriptor of the executable.
    const auto exe = bundle / "Contents" / "MacOS" / "Peer";
    const int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const SigningInfo& info : {verify(bundle), verify(exe), verify(fd, exe)}) {
        EXPECT_EQ(info.identifier, "test.peer");
        EXPECT_EQ(info.teamIdentifier, "Q8H2K6N4R0");
        EXPECT_EQ(info.entitlements, entitlements);
        // keys() is an ordered list, so this also fixes the order of the entitlements.
        EXPECT_EQ(info.entitlements.keys(), entitlements.keys());
        EXPECT_EQ(info.certificates, Certificate::fromPem(Signers::shared().good.chainPem));
        EXPECT_EQ(info.executablePath, exe);
        ASSERT_TRUE(info.bundlePath);
        EXPECT_EQ(*info.bundlePath, bundle);
    }
    // A descriptor is read with pread: its offset stays where it was.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
}

TEST(SignedCode, CodeDirectoryKeepsItsKeyOrder) {
    CodeDirectory directory;
    directory.identifier = "test.peer";
    directory.teamIdentifier = "Q8H2K6N4R0";
    // Different fill bytes make a swap of the two hashes visible. The length is that of a SHA-256
    // digest, and decode refuses a shorter one.
    directory.executableHash.assign(32, 1);
    directory.infoPlistHash = std::vector<std::uint8_t>(32, 2);
    // Reading the encoding as a plain property list shows the key names and their order, which a
    // round trip through decode would not reveal. The entitlements key is written although none
    // were set.
    const auto value = PlistValue::parse(directory.encode());
    ASSERT_TRUE(value.dictionary());
    EXPECT_EQ(value.dictionary()->keys(),
              (std::vector<std::string>{"version", "identifier", "teamIdentifier", "hashType",
                                        "executableHash", "infoPlistHash", "entitlements"}));
    EXPECT_EQ(*value.find("version")->int64(), 1);
    EXPECT_EQ(*value.find("hashType")->string(), "sha256");
    const auto back = CodeDirectory::decode(directory.encode());
    EXPECT_EQ(back.identifier, directory.identifier);
    EXPECT_EQ(back.executableHash, directory.executableHash);
    EXPECT_EQ(back.infoPlistHash, directory.infoPlistHash);
}

TEST(SignedCode, ForeignCodeDirectoriesAreRefused) {
    const auto base = [] {
        PlistDictionary d;
        d.set("version", 1);
        d.set("identifier", "test.peer");
        d.set("teamIdentifier", "T");
        d.set("hashType", "sha256");
        d.set("executableHash", foundation::PlistData(32, 0));
        d.set("entitlements", PlistDictionary());
        return d;
    };
    // Each edit gets a fresh dictionary from base, so a refusal can be traced to one key. The
    // 20-byte hash keeps hashType at sha256, which shows that the digest length is checked apart
    // from the declared type.
    const std::vector<std::pair<std::function<void(PlistDictionary&)>, const char*>> edits = {
        {[](PlistDictionary& d) { d.set("version", 2); }, "version 2"},
        {[](PlistDictionary& d) { d.set("hashType", "sha1"); }, "hash type"},
        {[](PlistDictionary& d) { d.set("executableHash", foundation::PlistData(20, 0)); },
         "SHA-256"},
        {[](PlistDictionary& d) { d.erase("identifier"); }, "no identifier"},
        {[](PlistDictionary& d) { d.set("identifier", ""); }, "empty"},
        {[](PlistDictionary& d) { d.set("entitlements", "none"); }, "entitlements"},
        {[](PlistDictionary& d) { d.set("teamIdentifier", 5); }, "teamIdentifier"},
    };
    for (const auto& [edit, part] : edits) {
        PlistDictionary d = base();
        edit(d);
        const auto bytes = PlistValue(d).toBinary();
        const std::string message = expectSignError([&] { CodeDirectory::decode(bytes); });
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // A property list with the wrong root type and bytes that are no property list at all must
    // both surface as CodeSignError, so a caller has one exception type to handle.
    EXPECT_THROW(CodeDirectory::decode(PlistValue(foundation::PlistArray{}).toBinary()),
                 CodeSignError);
    const std::string text = "definitely not a property list";
    EXPECT_THROW(CodeDirectory::decode(
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
                 CodeSignError);
}

TEST(SignedCode, ValidlySignedJunkIsNoSignature) {
    // A real CMS signature by a trusted signer, but over something that is not a code directory.
    TempDir dir;
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    const std::string junk = "some other document";
    const auto identity =
        SigningIdentity::fromPem(Signers::shared().good.keyPem, Signers::shared().good.chainPem);
    // The framing is that of a proper signature, CMS first and then the trailer, and only the
    // content is wrong. The failure therefore has to come from decoding that content.
    const auto cms = CmsSignature::create(
        std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()), identity);
    const auto trailer = SignatureTrailer::encode(cms);
    writeFile(exe, readFile(exe) + std::string(trailer.begin(), trailer.end()));
    // With -1 in place of a descriptor the file is read by its path.
    const PeerCheck check = checkExecutableAgainstRequirement(-1, exe, daemonRequirement);
    EXPECT_FALSE(check.accepted);
    EXPECT_NE(check.reason.find("code directory"), std::string::npos) << check.reason;
}

TEST(SignedCode, RunningProcessIsCheckedByTheImageItRuns) {
    TempDir dir;
    const auto exe = makeBareExecutable(dir.path(), "peerd");
    signWith(exe, Signers::shared().good, "test.peer");
    RunningProcess process({exe.string(), "--wait"});
    // Waiting for this line proves that exec has happened; before it, the exe link in /proc could
    // still lead to the test program.
    ASSERT_EQ(process.readLine(), "ready");

    const std::string procExe = "/proc/" + std::to_string(process.pid()) + "/exe";
    const int fd = ::open(procExe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Read before the swap, because Linux appends " (deleted)" to this link once the file it names
    // has been replaced.
    const auto resolved = std::filesystem::read_symlink(procExe);
    EXPECT_EQ(resolved, exe);
    EXPECT_TRUE(checkExecutableAgainstRequirement(fd, resolved, daemonRequirement).accepted);

    // Someone swaps the file on disk for a tampered one: the process still runs the signed image,
    // and the check through its descriptor says so, while the path now names other bytes.
    std::string bytes = readFile(exe);
    // XOR with a non-zero mask is bound to change the byte. A third of the way in is far from the
    // trailer, so the signature stays as it was and the hash no longer matches.
    bytes[bytes.size() / 3] ^= 0x5a;
    // Written beside the program and renamed over it, so the path gets a new inode while the
    // process and fd keep the old one. Linux refuses to open a running program for writing, so the
    // file could not be changed in place.
    writeFile(dir.path() / "swap", bytes);
    std::filesystem::rename(dir.path() / "swap", exe);
    EXPECT_TRUE(checkExecutableAgainstRequirement(fd, resolved, daemonRequirement).accepted);
    const PeerCheck byPath = checkExecutableAgainstRequirement(-1, exe, daemonRequirement);
    EXPECT_FALSE(byPath.accepted);
    EXPECT_NE(byPath.reason.find("modified after signing"), std::string::npos) << byPath.reason;
    ::close(fd);
}

TEST(SignedCode, RunningBundleProcessIsAccepted) {
    TempDir dir;
    const auto bundle = makeBundle(dir.path(), "Peer");
    signWith(bundle, Signers::shared().good, "test.peer");
    RunningProcess process({(bundle / "Contents" / "MacOS" / "Peer").string(), "--wait"});
    ASSERT_EQ(process.readLine(), "ready");
    const std::string procExe = "/proc/" + std::to_string(process.pid()) + "/exe";
    const int fd = ::open(procExe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const PeerCheck check = checkExecutableAgainstRequirement(
        fd, std::filesystem::read_symlink(procExe), daemonRequirement);
    EXPECT_TRUE(check.accepted) << check.reason;
    ::close(fd);
}

// One refusal: signIt must throw CodeSignError on the path that prepare returns, and messagePart
// must occur in the message. The name becomes part of the test name, so it has to be unique and
// made of letters, digits and underscores.
struct SigningFailure {
    const char* name;
    // Makes the thing to sign in dir, returns its path.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> prepare;
    std::function<void(const std::filesystem::path&)> signIt;
    const char* messagePart;
};

// For rows whose fault lies in the code to sign: the identity is a good one and cannot be the
// cause.
void signGood(const std::filesystem::path& path) {
    signWith(path, Signers::shared().good, "test.peer");
}

class SigningFailureTest : public ::testing::TestWithParam<SigningFailure> {};

TEST_P(SigningFailureTest, FailsAndLeavesTheCodeAsItWas) {
    TempDir dir;
    const auto path = GetParam().prepare(dir.path());
    // A directory or an absent path gives an empty string, and the comparison after signing is
    // then skipped; for those the directory walk at the end is the check.
    const auto before = std::filesystem::is_regular_file(path) ? readFile(path) : std::string();
    const std::string message = expectSignError([&] { GetParam().signIt(path); });
    EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    if (std::filesystem::is_regular_file(path)) {
        EXPECT_EQ(readFile(path), before);
    }
    // Neither a signature nor a temporary file is left behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename(), "_CodeSignature") << entry.path();
        // A leading dot is how a temporary file is recognised here, so prepare must not create dot
        // files itself.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SigningFailureTest,
    ::testing::Values(
        SigningFailure{"key_of_another_certificate",
                       [](const auto& dir) { return makeBareExecutable(dir, "peerd"); },
                       [](const auto& path) {
                           // Key and chain are each usable and only the pairing is wrong, so the
                           // refusal has to come from comparing the two.
                           sign(path, Signers::shared().otherTeam.keyPem,
                                Signers::shared().good.chainPem, "test.peer", team, {});
                       },
                       "does not belong"},
        SigningFailure{
            "key_not_pem", [](const auto& dir) { return makeBareExecutable(dir, "peerd"); },
            [](const auto& path) {
                sign(path, "not a key", Signers::shared().good.chainPem, "test.peer", team, {});
            },
            "not a PEM private key"},
        SigningFailure{"chain_not_pem",
                       [](const auto& dir) { return makeBareExecutable(dir, "peerd"); },
                       [](const auto& path) {
                           sign(path, Signers::shared().good.keyPem, "", "test.peer", team, {});
                       },
                       "no PEM certificate"},
        SigningFailure{"not_an_elf_file",
                       [](const auto& dir) {
                           writeFile(dir / "script.sh", "#!/bin/sh\necho hi\n");
                           return dir / "script.sh";
                       },
                       signGood, "neither a bundle nor an ELF executable"},
        SigningFailure{"damaged_trailer",
                       [](const auto& dir) {
                           const auto exe = makeBareExecutable(dir, "peerd");
                           // The footer has the right magic but claims a length far beyond the
                           // file, so the end of the program cannot be told and re-signing refuses
                           // instead of cutting at a guess. The literal is split before BMCSIG01
                           // because a hex escape swallows every hex digit that follows, and B is
                           // one.
                           writeFile(exe, readFile(exe) +
                                              std::string("\xff\xff\xff\xff\xff\xff\xff\x7f") +
                                              "BMCSIG01");
                           return exe;
                       },
                       signGood, "cannot re-sign"},
        SigningFailure{"missing_path", [](const auto& dir) { return dir / "absent"; }, signGood,
                       "absent"},
        SigningFailure{"empty_identifier",
                       [](const auto& dir) { return makeBareExecutable(dir, "peerd"); },
                       [](const auto& path) { signWith(path, Signers::shared().good, ""); },
                       "identifier is empty"},
        SigningFailure{"bundle_naming_no_executable",
                       [](const auto& dir) {
                           const auto bundle = makeBundle(dir, "Peer", false);
                           // After the rename no file named after the bundle is left, so falling
                           // back on that name cannot succeed either.
                           std::filesystem::rename(bundle / "Contents" / "MacOS" / "Peer",
                                                   bundle / "Contents" / "MacOS" / "Other");
                           return bundle;
                       },
                       signGood, "names no executable"},
        SigningFailure{"flat_directory",
                       [](const auto& dir) {
                           std::filesystem::create_directories(dir / "plain");
                           return dir / "plain";
                       },
                       signGood, "neither a bundle nor an executable"},
        SigningFailure{"secondary_executable_of_a_bundle",
                       [](const auto& dir) {
                           const auto bundle = makeBundle(dir, "Peer");
                           // The copy is an ELF program like the main one, so it is refused for
                           // its place inside the bundle and not for its format.
                           std::filesystem::copy_file(helperProgram(),
                                                      bundle / "Contents" / "MacOS" / "helper");
                           return bundle / "Contents" / "MacOS" / "helper";
                       },
                       signGood, "not the main executable"}),
    [](const ::testing::TestParamInfo<SigningFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::codesign::testing
