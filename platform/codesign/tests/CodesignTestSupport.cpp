/*
 * Gives the code-signing tests real processes to run and real files to sign. The bundle and
 * executable makers copy the helper program, signWith signs such a copy with a chain from Signers,
 * and runProcess or RunningProcess starts programs. Signers::shared() also sets the anchor file in
 * the environment, so a test that relies on those anchors must call it before checking or starting
 * anything.
 */
#include "platform/codesign/tests/CodesignTestSupport.h"

#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/CodeSigner.h"

#include <map>
#include <stdexcept>

namespace platform::codesign::testing {

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    std::map<std::string, std::string> extra;
    for (const auto& entry : environment) {
        // The first '=' splits: "A=b=c" gives A the value "b=c". Without one, substr(0, npos)
        // takes the whole entry as the name, with an empty value.
        const auto eq = entry.find('=');
        extra[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    const auto result = platform::process::runToCompletion(
        argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), extra);
    return ProcessResult{result.terminationStatus, result.standardOutput, result.standardError};
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv)
    : process_(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end())) {
    process_.setStandardInput(platform::process::StandardStream::pipe());
    process_.setStandardOutput(platform::process::StandardStream::pipe());
    process_.launch();
}

RunningProcess::~RunningProcess() {
    // Closing comes first: a program that reads its input to the end would otherwise never exit,
    // and the wait would block for good.
    process_.closeStandardInput();
    process_.waitUntilExit();
}

std::string RunningProcess::readLine() { return process_.readStandardOutputLine().value_or(""); }

std::filesystem::path helperProgram() {
    return BM_CODESIGN_TEST_HELPER;
}
std::filesystem::path toolProgram() {
    return BM_CODESIGN_TOOL;
}
std::filesystem::path devCertScript() {
    return BM_CODESIGN_DEV_CERT_SCRIPT;
}


std::filesystem::path makeBundle(const std::filesystem::path& dir, const std::string& name,
                                 bool withInfoPlist, const std::string& extension) {
    const auto bundle = dir / (name + extension);
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::filesystem::copy_file(helperProgram(), bundle / "Contents" / "MacOS" / name);
    if (withInfoPlist) {
        foundation::PlistDictionary info;
        info.set("CFBundleExecutable", name);
        info.set("CFBundleIdentifier", "test." + name);
        info.set("CFBundlePackageType", "APPL");
        foundation::PlistValue(std::move(info))
            .writeFile(bundle / "Contents" / "Info.plist", foundation::PlistFormat::xml);
    }
    return bundle;
}

std::filesystem::path makeBareExecutable(const std::filesystem::path& dir,
                                         const std::string& name) {
    const auto path = dir / name;
    std::filesystem::copy_file(helperProgram(), path);
    return path;
}

Signers::Signers() {
    // Apart from good, each chain departs from the defaults in a single respect or comes from the
    // other authority, so a refusal has one cause.
    good = trusted.issue({});
    otherTeam = trusted.issue({.ou = "Z7Y6X5W4V3"});
    noCaMarker = trusted.issue({.intermediateMarker = false});
    noLeafMarker = trusted.issue({.leafMarker = false});
    underUntrustedRoot = untrusted.issue({});
    serverOnly = trusted.issue({.codeSigningUsage = false});
    expired = trusted.issue({.expired = true});
    anchors = dir_.path() / "anchors.pem";
    writeFile(anchors, trusted.rootPem());
    ::setenv(AnchorStore::environmentVariable, anchors.c_str(), 1);
}

const Signers& Signers::shared() {
    // Built on first use and kept until exit, so the directory with the anchor file outlives the
    // tests.
    static const Signers signers;
    return signers;
}

void signWith(const std::filesystem::path& path, const IssuedChain& chain,
              const std::string& identifier, const foundation::PlistDictionary& entitlements) {
    // The same team is passed for otherTeam as well, so a wrong team shows in the certificate's
    // OU.
    sign(path, chain.keyPem, chain.chainPem, identifier, team, entitlements);
}

}  // namespace platform::codesign::testing
