#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Facts about the running process, gathered from /proc.
// operatingSystemVersion: the version of the original platform that this layer stands in for.
struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class ProcessInfo {
  public:
    static ProcessInfo& processInfo();

    // The executable's file name (from /proc/self/exe, so a symlink or argv[0] trick does not
    // change it); program_invocation_short_name when /proc is unavailable.
    const std::string& processName() const { return processName_; }
    int processIdentifier() const;
    // The environment as it is now (a fresh snapshot on every call).
    std::map<std::string, std::string> environment() const;
    // The command line the process started with, argv[0] first.
    const std::vector<std::string>& arguments() const { return arguments_; }
    std::string hostName() const;

    // The system version that availability tests ask about. Our layer imitates macOS 14, so
    // that is the default; BM_MACOS_VERSION ("13.6", "14.2.1") overrides it at start-up and
    // setOperatingSystemVersion() at any time (tests of the code paths for older systems).
    OperatingSystemVersion operatingSystemVersion() const;
    bool isOperatingSystemAtLeast(OperatingSystemVersion version) const;
    void setOperatingSystemVersion(OperatingSystemVersion version);
    // "14.0.0" into a version; nullopt unless it is one to three dot-separated numbers.
    static std::optional<OperatingSystemVersion> parseOperatingSystemVersion(std::string_view text);

    ProcessInfo(const ProcessInfo&) = delete;
    ProcessInfo& operator=(const ProcessInfo&) = delete;

  private:
    ProcessInfo();

    std::string processName_;
    std::vector<std::string> arguments_;
    mutable std::mutex versionMutex_;
    OperatingSystemVersion version_;
};

}  // namespace platform::foundation
