/*
 * Checks the include lines of the project's sources against a table of which folder may use which.
 * checkTree() collects the files and hands each one's text to checkFile(), which picks out include
 * lines, turns quoted targets into paths from the root and asks ruleBroken() for the first rule
 * broken. This is a plain text scan without a preprocessor, so an include inside an inactive #if
 * or a block comment counts too. The table is constant, and no state is kept between files.
 */
#include "tests/layering/IncludeRules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace layering {

namespace fs = std::filesystem;

namespace {

// Folders end in a slash because they are matched as prefixes: "core/" must not match a folder
// such as "corelib/".
struct Layer {
    std::string_view folder;
    // An entry may be narrower than a layer: "core/logging/" lets sentinel/ include from there but
    // not from core/model/.
    std::vector<std::string_view> mayUse;  // besides the folder itself
    std::string_view rule;
};

// DESIGN.md's layout table. The top-level tests/ may use everything.
const std::vector<Layer>& layers() {
    static const std::vector<Layer> table = {
        {"platform/", {}, "platform/ never includes higher layers or standins/"},
        {"core/", {"platform/"}, "core/ may use platform/ only"},
        {"backendlink/", {"core/", "platform/"}, "backendlink/ may use core/ and platform/ only"},
        {"BMDesign/", {"platform/"}, "BMDesign/ may use platform/ only"},
        {"share/",
         {"core/", "backendlink/", "BMDesign/", "platform/"},
         "share/ may use core/, backendlink/, BMDesign/ and platform/ only; share/, "
         "StatusWidgets/ and sentinel/ never include each other"},
        {"StatusWidgets/",
         {"core/", "BMDesign/", "platform/"},
         "StatusWidgets/ may use core/, BMDesign/ and platform/ only; share/, StatusWidgets/ and "
         "sentinel/ never include each other"},
        {"sentinel/",
         {"core/logging/", "platform/"},
         "sentinel/ may use core/logging and platform/ only; share/, StatusWidgets/ and sentinel/ "
         "never include each other"},
        {"standins/",
         {"platform/", "core/model/"},
         "standins/ may use platform/ and core/model only"},
        {"tests/",
         {"platform/", "core/", "backendlink/", "BMDesign/", "share/", "StatusWidgets/",
          "sentinel/", "standins/"},
         ""},
    };
    return table;
}

// A new top-level folder belongs both here and in layers(). Left out here, it is not scanned and
// includes of it are not judged; left out there, its own includes face no layer rule.
constexpr std::array<std::string_view, 9> kProjectFolders = {
    "platform",      "core",     "backendlink", "BMDesign", "share",
    "StatusWidgets", "sentinel", "standins",    "tests"};

constexpr std::string_view kSharedTestSupport = "tests/support/";

// substr stops at the end of the text, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Splits "core/model/A.h" into "core", "model" and "A.h". The parts point into the path, which
// must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Compares whole components, so "core/latests/A.h" does not count as having "tests".
bool hasComponent(std::string_view path, std::string_view name) {
    const auto parts = components(path);
    return std::find(parts.begin(), parts.end(), name) != parts.end();
}

// The folder that owns a private folder: "platform/xpc" for "platform/xpc/detail/Frame.h".
// Nothing when the path has no such component (the last component is the file).
std::optional<std::string> ownerOf(std::string_view path, std::string_view folder) {
    const auto parts = components(path);
    std::string owner;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // The outermost match decides. For a path that starts with the folder, such as
        // "tests/layering/IncludeRules.h" and "tests", the owner is an empty string, which is
        // different from no owner.
        if (parts[i] == folder) return owner;
        if (!owner.empty()) owner += '/';
        owner += parts[i];
    }
    return std::nullopt;
}

// An empty folder means the root, which contains every file. The added slash keeps
// "platform/xpc2/A.cpp" from counting as inside "platform/xpc".
bool within(std::string_view file, const std::string& folder) {
    return folder.empty() || startsWith(file, folder + "/");
}

// Tests, test libraries, benchmarks and fuzz targets.
bool isTestCode(std::string_view file) {
    return startsWith(file, "tests/") || hasComponent(file, "tests") ||
           hasComponent(file, "testing") || hasComponent(file, "bench") ||
           hasComponent(file, "fuzz");
}

// A slash is required, so a bare file name is never a project path, even if it equals a folder's
// name.
bool isProjectPath(std::string_view path) {
    const auto first = path.substr(0, path.find('/'));
    return path.find('/') != std::string_view::npos &&
           std::find(kProjectFolders.begin(), kProjectFolders.end(), first) !=
               kProjectFolders.end();
}

// The include as a root-relative path, or nothing for system and generated headers.
std::optional<std::string> resolve(const fs::path& root, std::string_view file,
                                   std::string_view target) {
    // Normalized first, so that "core/../platform/A.h" is judged as platform/. The file need not
    // exist.
    if (isProjectPath(target)) return fs::path(target).lexically_normal().generic_string();
    // For "Frame.h" included by platform/xpc/A.cpp this gives "platform/xpc/Frame.h".
    const fs::path beside = (fs::path(file).parent_path() / target).lexically_normal();
    std::error_code ec;
    if (!fs::is_regular_file(root / beside, ec)) return std::nullopt;
    const std::string relative = beside.generic_string();
    // A normalized path that leaves the root starts with "..", and no rule covers it.
    if (startsWith(relative, "..") || !isProjectPath(relative)) return std::nullopt;
    return relative;
}

const Layer* layerOf(std::string_view file) {
    for (const Layer& layer : layers())
        if (startsWith(file, layer.folder)) return &layer;
    return nullptr;
}

// The rule the include breaks, or nothing.
std::optional<std::string> ruleBroken(std::string_view file, std::string_view target) {
    // Comes first and binds tests too: core/A.cpp may not include platform/xpc/detail/Frame.h, but
    // any file below platform/xpc/ may.
    if (const auto owner = ownerOf(target, "detail"); owner && !within(file, *owner))
        return "nothing includes another module's detail/ (" + *owner + "/detail/ is private)";

    const bool testCode = isTestCode(file);
    // The shared helpers are taken out before the general tests/ rule. The owner found in the
    // first else-if is still in scope in the second, which is reached with an owner only for test
    // code.
    if (startsWith(target, kSharedTestSupport)) {
        if (!testCode) return std::string("only tests include tests/support/");
    } else if (const auto owner = ownerOf(target, "tests"); owner && !testCode) {
        return std::string("only tests include a tests/ folder");
    } else if (owner && !within(file, *owner)) {
        return "no module reaches into another's tests/ (helpers others use go to " + *owner +
               "/testing/)";
    }
    // Passing this is not enough for test code: the layer table below still applies to the target.
    if (ownerOf(target, "testing") && !testCode) return std::string("only tests include testing/");

    const Layer* layer = layerOf(file);
    if (layer == nullptr || startsWith(target, layer->folder)) return std::nullopt;
    if (std::any_of(layer->mayUse.begin(), layer->mayUse.end(),
                    [&](std::string_view used) { return startsWith(target, used); }))
        return std::nullopt;
    // Lets tests inside a layer, such as core/tests/, use the shared helpers, which no layer's own
    // list names.
    if (testCode && startsWith(target, kSharedTestSupport)) return std::nullopt;
    // Stand-ins are the peers that tests above platform/ run against.
    if (testCode && layer->folder != "platform/" && startsWith(target, "standins/"))
        return std::nullopt;
    // Reached, for example, when core/A.cpp includes backendlink/B.h.
    return std::string(layer->rule);
}

bool isGtk(std::string_view target) {
    return startsWith(target, "gtk/") || startsWith(target, "gdk/") || startsWith(target, "gsk/");
}

}  // namespace

std::vector<Violation> checkFile(const fs::path& root, const std::string& file,
                                 std::string_view contents) {
    std::vector<Violation> found;
    std::istringstream lines{std::string(contents)};
    std::string line;
    // The count goes up in the loop header, so lines skipped with continue are counted and the
    // numbers match the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string_view rest = line;
        // Allows for blanks before and after the "#", as in "  #  include". The view points into
        // line and is valid only until the next getline.
        const auto skipSpace = [&] {
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
        };
        skipSpace();
        if (!startsWith(rest, "#")) continue;
        rest.remove_prefix(1);
        skipSpace();
        if (!startsWith(rest, "include")) continue;
        // Removes the seven letters of "include". For "#include_next" the rest starts with "_next"
        // and fails the check for a quote or bracket below.
        rest.remove_prefix(7);
        skipSpace();
        if (rest.empty() || (rest.front() != '"' && rest.front() != '<')) continue;
        const char close = rest.front() == '"' ? '"' : '>';
        const auto end = rest.find(close, 1);
        if (end == std::string_view::npos) continue;
        // In a quoted "a/B.h" the closing quote is at index 6, so five characters from index 1 are
        // taken.
        const std::string_view target = rest.substr(1, end - 1);

        std::optional<std::string> rule;
        // Includes in angle brackets are checked for GTK alone. A quoted target that can't be
        // resolved is passed over without a rule.
        if (close == '>') {
            if (isGtk(target) && !startsWith(file, "platform/ui/window/"))
                rule = "only platform/ui/window includes GTK";
        } else if (const auto resolved = resolve(root, file, target)) {
            rule = ruleBroken(file, *resolved);
        }
        if (rule) found.push_back({file, number, line, *rule});
    }
    return found;
}

std::vector<Violation> checkTree(const fs::path& root, std::size_t* checked) {
    static constexpr std::array<std::string_view, 6> kSourceExtensions = {".h",  ".hpp", ".cpp",
                                                                          ".cc", ".c",   ".ipp"};
    std::vector<std::string> files;
    for (std::string_view folder : kProjectFolders) {
        std::error_code ec;
        const fs::path top = root / folder;
        if (!fs::is_directory(top, ec)) continue;
        // An error while walking ends this folder only; the files found so far are kept and the
        // next folder follows.
        for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string extension = it->path().extension().string();
            if (std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) ==
                kSourceExtensions.end())
                continue;
            // The rules match prefixes from the root with forward slashes, so paths are stored in
            // that form.
            files.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    // Directory order is unspecified; sorting makes the report the same on each run.
    std::sort(files.begin(), files.end());
    std::vector<Violation> found;
    for (const std::string& file : files) {
        std::ifstream in(root / file, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        auto inFile = checkFile(root, file, contents.str());
        found.insert(found.end(), inFile.begin(), inFile.end());
    }
    // Counts every file read, not just those with violations. Callers may pass null.
    if (checked) *checked = files.size();
    return found;
}

// Gives "file:line: text" and the rule on an indented second line.
std::string format(const Violation& violation) {
    return violation.file + ":" + std::to_string(violation.line) + ": " + violation.text +
           "\n    " + violation.rule + " (DESIGN.md, Layout)";
}

}  // namespace layering
