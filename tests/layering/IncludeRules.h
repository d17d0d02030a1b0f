#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The layout rules of DESIGN.md, read off each source's #include lines: which folder may use
// which, private detail/ headers, tests/ folders and testing/ libraries, and GTK.
namespace layering {

struct Violation {
    std::string file;  // relative to the root, '/'-separated
    int line = 0;
    std::string text;  // the include line as written
    std::string rule;
};

// The includes of one file. `file` is relative to root; relative includes are resolved against
// its folder under root.
std::vector<Violation> checkFile(const std::filesystem::path& root, const std::string& file,
                                 std::string_view contents);

// Every C and C++ source under root's project folders. `checked` receives the number of files.
std::vector<Violation> checkTree(const std::filesystem::path& root, std::size_t* checked = nullptr);

// "file:line: text" and the rule on a second, indented line.
std::string format(const Violation& violation);

}  // namespace layering
