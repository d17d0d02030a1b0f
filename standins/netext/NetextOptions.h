#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "standins/netext/FaultPlan.h"

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// bm-netext's command line.
struct NetextOptions {
    std::optional<std::filesystem::path> crewnetFile;
    std::filesystem::path inboxRoot;
    std::string serviceName = "Q8H2K6N4R0.brindlemesh.nwk.indie.network-extension";
    // Announced in "Brindlemesh-Version"; faults may replace it.
    std::string version;
    // Applied over the crewnet file's faults.
    FaultPlan faults;
    bool help = false;
    // Write the built-in crewnet as a file to start from, and exit.
    bool printDemo = false;
    // End when the process that started us ends (tests, so that no stand-in outlives its run).
    bool exitWithParent = false;

    // Throws UsageError.
    static NetextOptions parse(const std::vector<std::string>& arguments);
    static const char* usage();
};
