/*
 * Checks the accept or refuse decision a listener makes about a peer, over a table of layouts,
 * certificate chains, damages and requirements. Each case makes fresh code in a temporary
 * directory, signs it unless it is to stay unsigned, applies the damage and asks
 * checkExecutableAgainstRequirement twice, by descriptor and by path. Both answers must match the
 * case in verdict and in a piece of the reason, so a refusal for the wrong cause also fails. A
 * last test repeats checks from several threads.
 */
#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/SignatureTrailer.h"
#include "platform/codesign/tests/CodesignTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

namespace platform::codesign::testing {
namespace {

// Decides where the signature lives: bare code carries it in a trailer, app and appex in a file
// inside the bundle. Those two differ here in the directory's extension alone.
enum class Layout { app, appex, bare };

// What happens to the code around signing. The test body carries out leftUnsigned and
// infoPlistAddedAfterSigning, because they change whether or when signing happens; damage() does
// the others once the signature is in place.
enum class Damage {
    none,
    leftUnsigned,
    executableByteChanged,
    infoPlistChanged,
    infoPlistRemoved,
    infoPlistAddedAfterSigning,
    fileTruncated,         // the end of a bare executable, trailer magic included, cut off
    trailerLengthHuge,     // the length field claims more than the file holds
    signatureGarbled,      // the CMS bytes replaced by the same number of other bytes
    signatureFileGarbage,  // a bundle's signature file replaced by junk
    signatureFileEmpty,
};

struct PeerCase {
    const char* name;
    Layout layout;
    // A pointer to member, so that the table can name a chain without making the certificates; the
    // test applies it to Signers::shared().
    IssuedChain Signers::*chain;
    Damage damage;
    const char* requirement;  // nullptr: the daemon's
    bool accepted;
    const char* reasonPart;
};

// Changes one byte and keeps the file's length. XOR with a non-zero value never gives the same
// byte back, so the damage is real whatever was there.
void flipByteAt(const std::filesystem::path& path, std::uint64_t offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    char c = 0;
    file.get(c);
    // get() moved the position on by one, and a file stream needs a seek between reading and
    // writing anyway.
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(c ^ 0x5a));
}

// For bare code bundle is empty, so the Info.plist and signature file kinds may be used with
// bundles only. The trailer kinds in turn need a signed bare executable.
void damage(Damage kind, const std::filesystem::path& bundle, const std::filesystem::path& exe) {
    const auto size = std::filesystem::file_size(exe);
    const auto signatureFile = bundle / "Contents" / "_CodeSignature" / "CodeSignature";
    switch (kind) {
        case Damage::none:
        case Damage::leftUnsigned:
        case Damage::infoPlistAddedAfterSigning:
            break;
        case Damage::executableByteChanged:
            // Half the helper's own size, not the signed file's, so the byte lies in the program
            // and not in the signature.
            flipByteAt(exe, std::filesystem::file_size(helperProgram()) / 2);
            break;
        case Damage::infoPlistChanged: {
            // Written back as a well-formed property list, so the refusal has to come from the
            // changed content and not from a parse error.
            auto info = foundation::PlistValue::readFile(bundle / "Contents" / "Info.plist");
            info.dictionary()->set("CFBundleIdentifier", "test.impostor");
            info.writeFile(bundle / "Contents" / "Info.plist", foundation::PlistFormat::xml);
            break;
        }
        case Damage::infoPlistRemoved:
            std::filesystem::remove(bundle / "Contents" / "Info.plist");
            break;
        case Damage::fileTruncated:
            // 20 bytes take the 16-byte footer and 4 bytes of signature. With the magic gone,
            // locate() finds no trailer, so the code counts as unsigned and not as damaged.
            std::filesystem::resize_file(exe, size - 20);
            break;
        case Damage::trailerLengthHuge:
            // Byte 3 of the little-endian length counts multiples of 2^24. It is 0 for a signature
            // within the 1 MiB limit, so the flip adds 0x5a000000, about 1.5 billion, and locate()
            // throws.
            flipByteAt(exe, size - SignatureTrailer::footerSize + 3);
            break;
        case Damage::signatureGarbled: {
            const auto helperSize = std::filesystem::file_size(helperProgram());
            std::fstream file(exe, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(helperSize));
            // Fills from the end of the program up to the footer: with a helper of 10000 bytes and
            // a signed file of 12016, bytes 10000 to 11999. Length and magic stay right, so
            // locate() succeeds and the refusal has to come from reading the signature itself.
            for (auto i = helperSize; i < size - SignatureTrailer::footerSize; ++i)
                file.put('x');
            break;
        }
        case Damage::signatureFileGarbage:
            // Starts like a DER SEQUENCE, so a look at the first byte is not enough to refuse it.
            writeFile(signatureFile, "\x30\x82 not a signature at all, just some bytes");
            break;
        case Damage::signatureFileEmpty:
            writeFile(signatureFile, "");
            break;
    }
}

class PeerCheckTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerCheckTest, DecidesAsExpected) {
    const PeerCase& c = GetParam();
    const Signers& signers = Signers::shared();
    TempDir dir;
    std::filesystem::path bundle, exe;
    if (c.layout == Layout::bare) {
        exe = makeBareExecutable(dir.path(), "peerd");
    } else {
        // This case must be signed without an Info.plist, or the one added later would not be new
        // to the signature.
        const bool infoPlist = c.damage != Damage::infoPlistAddedAfterSigning;
        bundle =
            makeBundle(dir.path(), "Peer", infoPlist, c.layout == Layout::app ? ".app" : ".appex");
        exe = bundle / "Contents" / "MacOS" / "Peer";
    }
    if (c.damage != Damage::leftUnsigned) {
        signWith(c.layout == Layout::bare ? exe : bundle, signers.*c.chain, "test.peer");
    }
    if (c.damage == Damage::infoPlistAddedAfterSigning) {
        // A second bundle of the same name, in another directory, supplies a plist that fits this
        // one; what is wrong with it is that the signature never covered it.
        makeBundle(dir.path() / "other", "Peer");
        std::filesystem::copy_file(dir.path() / "other" / "Peer.app" / "Contents" / "Info.plist",
                                   bundle / "Contents" / "Info.plist");
    }
    damage(c.damage, bundle, exe);

    const std::string requirement = c.requirement ? c.requirement : daemonRequirement;
    // The listener's way (a descriptor of the peer's executable) and by path must agree.
    const int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const PeerCheck viaDescriptor = checkExecutableAgainstRequirement(fd, exe, requirement);
    ::close(fd);
    // -1 stands for no descriptor, which leaves the path to go by.
    const PeerCheck viaPath = checkExecutableAgainstRequirement(-1, exe, requirement);

    for (const PeerCheck& check : {viaDescriptor, viaPath}) {
        EXPECT_EQ(check.accepted, c.accepted) << check.reason;
        EXPECT_NE(check.reason.find(c.reasonPart), std::string::npos) << check.reason;
    }
}

constexpr const char* daemon = nullptr;

// Apart from the last three rows, each uses the daemon's requirement and departs from a good
// signature in at most one thing, the chain or the damage. Row names become part of the test
// names, so they must be unique and hold only letters, digits and underscores. app_other_team and
// app_requirement_or share a chain and differ in the requirement: the second OU alternative turns
// refusal into acceptance.
INSTANTIATE_TEST_SUITE_P(
    Peers, PeerCheckTest,
    ::testing::Values(
        PeerCase{"app_signed", Layout::app, &Signers::good, Damage::none, daemon, true,
                 "\"test.peer\" (team Q8H2K6N4R0) satisfies"},
        PeerCase{"appex_signed", Layout::appex, &Signers::good, Damage::none, daemon, true,
                 "satisfies"},
        PeerCase{"bare_signed", Layout::bare, &Signers::good, Damage::none, daemon, true,
                 "satisfies"},
        PeerCase{"app_other_team", Layout::app, &Signers::otherTeam, Damage::none, daemon, false,
                 "the OU is \"Z7Y6X5W4V3\""},
        PeerCase{"bare_other_team", Layout::bare, &Signers::otherTeam, Damage::none, daemon, false,
                 "certificate leaf[subject.OU] = Q8H2K6N4R0 does not hold"},
        PeerCase{"app_no_ca_marker", Layout::app, &Signers::noCaMarker, Damage::none, daemon, false,
                 "carries no extension 1.2.840.113635.100.6.2.6"},
        PeerCase{"bare_no_leaf_marker", Layout::bare, &Signers::noLeafMarker, Damage::none, daemon,
                 false, "carries no extension 1.2.840.113635.100.6.1.13"},
        PeerCase{"app_untrusted_root", Layout::app, &Signers::underUntrustedRoot, Damage::none,
                 daemon, false, "does not lead to a trusted anchor"},
        PeerCase{"bare_untrusted_root", Layout::bare, &Signers::underUntrustedRoot, Damage::none,
                 daemon, false, "does not lead to a trusted anchor"},
        PeerCase{"bare_tls_leaf", Layout::bare, &Signers::serverOnly, Damage::none, daemon, false,
                 "not meant for code signing"},
        PeerCase{"app_expired_leaf", Layout::app, &Signers::expired, Damage::none, daemon, false,
                 "expired"},
        PeerCase{"app_unsigned", Layout::app, &Signers::good, Damage::leftUnsigned, daemon, false,
                 "is not signed"},
        PeerCase{"bare_unsigned", Layout::bare, &Signers::good, Damage::leftUnsigned, daemon, false,
                 "is not signed"},
        PeerCase{"app_executable_modified", Layout::app, &Signers::good,
                 Damage::executableByteChanged, daemon, false, "was modified after signing"},
        PeerCase{"bare_executable_modified", Layout::bare, &Signers::good,
                 Damage::executableByteChanged, daemon, false, "was modified after signing"},
        PeerCase{"app_info_plist_modified", Layout::app, &Signers::good, Damage::infoPlistChanged,
                 daemon, false, "Info.plist of"},
        PeerCase{"app_info_plist_removed", Layout::app, &Signers::good, Damage::infoPlistRemoved,
                 daemon, false, "is gone"},
        PeerCase{"app_info_plist_unsealed", Layout::app, &Signers::good,
                 Damage::infoPlistAddedAfterSigning, daemon, false, "not sealed"},
        PeerCase{"bare_truncated", Layout::bare, &Signers::good, Damage::fileTruncated, daemon,
                 false, "is not signed"},
        PeerCase{"bare_trailer_length_damaged", Layout::bare, &Signers::good,
                 Damage::trailerLengthHuge, daemon, false, "trailer"},
        PeerCase{"bare_signature_garbled", Layout::bare, &Signers::good, Damage::signatureGarbled,
                 daemon, false, "not a DER CMS message"},
        PeerCase{"app_signature_garbage", Layout::app, &Signers::good, Damage::signatureFileGarbage,
                 daemon, false, "not a DER CMS message"},
        PeerCase{"app_signature_empty", Layout::app, &Signers::good, Damage::signatureFileEmpty,
                 daemon, false, "empty"},
        PeerCase{"app_requirement_unknown_term", Layout::app, &Signers::good, Damage::none,
                 "anchor apple generic and certificate leaf[subject.OU] = Q8H2K6N4R0 and notarized",
                 false, "the requirement is invalid: unknown term 'notarized'"},
        PeerCase{"app_requirement_or", Layout::app, &Signers::otherTeam, Damage::none,
                 "anchor apple generic and (certificate leaf[subject.OU] = Q8H2K6N4R0 or "
                 "certificate leaf[subject.OU] = \"Z7Y6X5W4V3\")",
                 true, "satisfies"},
        PeerCase{"bare_requirement_identifier", Layout::bare, &Signers::good, Damage::none,
                 "identifier test.other", false, "the identifier is \"test.peer\""}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

// Listeners check peers on several threads at once.
TEST(PeerCheckConcurrency, SimultaneousChecksAgree) {
    // Made before the threads start, since it sets an environment variable, which must not happen
    // while other threads read the environment.
    const Signers& signers = Signers::shared();
    TempDir dir;
    const auto good = makeBundle(dir.path(), "Good");
    const auto other = makeBareExecutable(dir.path(), "otherd");
    signWith(good, signers.good, "test.good");
    signWith(other, signers.otherTeam, "test.other");
    const auto goodExe = good / "Contents" / "MacOS" / "Good";

    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Neighbouring threads start on different files and each alternates: thread 0
                // takes good, other, good, and thread 1 other, good, other. Of the 80 checks 40
                // expect acceptance, so a verdict leaking from one check into another could show.
                const bool pickGood = (t + i) % 2 == 0;
                const auto check = checkExecutableAgainstRequirement(-1, pickGood ? goodExe : other,
                                                                     daemonRequirement);
                if (check.accepted != pickGood) ++wrong;
            }
        });
    }
    // The threads use this test's locals by reference, so they must end before wrong is read and
    // dir is removed.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform::codesign::testing
