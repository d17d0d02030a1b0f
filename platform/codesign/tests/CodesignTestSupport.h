#pragma once

#include "platform/codesign/tests/TestCertificates.h"
#include "platform/foundation/plist/PropertyList.h"
#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::codesign::testing {

inline constexpr const char* daemonRequirement =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] and certificate leaf[subject.OU] = Q8H2K6N4R0";
inline constexpr const char* team = "Q8H2K6N4R0";

// A fresh directory, removed with everything in it at the end of the test.
using TempDir = bmtest::TemporaryDirectory;
using bmtest::readFile;

struct ProcessResult {
    int exitCode = -1;  // 128 + the signal when killed by one
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path) to its end; `environment` entries (NAME=value) add to ours.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});

// A program left running until destroyed (its standard input is closed, then it is waited for).
class RunningProcess {
  public:
    explicit RunningProcess(const std::vector<std::string>& argv);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    pid_t pid() const { return process_.processIdentifier(); }
    // Blocks until the program printed a line (so that it is surely running its own image).
    std::string readLine();

  private:
    platform::process::Process process_;
};

std::filesystem::path helperProgram();
std::filesystem::path toolProgram();
std::filesystem::path devCertScript();

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
    bmtest::writeFile(path, contents);
}

// <dir>/<name>.app with the helper program as Contents/MacOS/<name> and, unless told otherwise,
// a Contents/Info.plist naming it.
std::filesystem::path makeBundle(const std::filesystem::path& dir, const std::string& name,
                                 bool withInfoPlist = true, const std::string& extension = ".app");
// <dir>/<name>: a copy of the helper program.
std::filesystem::path makeBareExecutable(const std::filesystem::path& dir, const std::string& name);

// Certificates shared by all tests, made once: `trusted` is the one root of the anchor store
// (BM_CODESIGN_ANCHORS is set to it), `untrusted` is not in it.
struct Signers {
    TestAuthority trusted{"Trusted"};
    TestAuthority untrusted{"Untrusted"};
    IssuedChain good;
    IssuedChain otherTeam;
    IssuedChain noCaMarker;
    IssuedChain noLeafMarker;
    IssuedChain underUntrustedRoot;
    IssuedChain serverOnly;
    IssuedChain expired;
    std::filesystem::path anchors;

    static const Signers& shared();

  private:
    Signers();
    TempDir dir_;
};

void signWith(const std::filesystem::path& path, const IssuedChain& chain,
              const std::string& identifier, const foundation::PlistDictionary& entitlements = {});

}  // namespace platform::codesign::testing
