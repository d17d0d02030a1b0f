#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace settings::testing {

struct ProbeResult {
    int status = -1;  // exit status, or 128 + signal
    std::string output;
    std::string errors;
};

// Runs a program to its end with these environment entries added to (or replacing) ours,
// collecting its standard output and standard error.
ProbeResult runProbe(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment);

}  // namespace settings::testing
