#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::foundation::testing {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string output;   // standard output
};

// Runs a program to its end, with extra "NAME=value" entries added to our environment.
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments = {},
                         const std::vector<std::string>& extraEnvironment = {});

}  // namespace platform::foundation::testing
