#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::foundation {

// Facts about the running process, gathered from /proc.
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

    ProcessInfo(const ProcessInfo&) = delete;
    ProcessInfo& operator=(const ProcessInfo&) = delete;

  private:
    ProcessInfo();

    std::string processName_;
    std::vector<std::string> arguments_;
};

}  // namespace platform::foundation
