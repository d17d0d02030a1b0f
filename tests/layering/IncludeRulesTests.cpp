/*
 * Checks the include rules from both sides: two tests plant small source trees in a temporary root
 * and inspect what checkTree returns, and the last runs the checker as a separate process and
 * reads its exit status and printed report. Every planted file counts towards the totals the tests
 * assert, so a root holds only what its test, or its table row, put there.
 */
#include "tests/layering/IncludeRules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, because opening a file for writing does not create them. `file`
// must be relative: joining an absolute path with operator/ would drop the root. Planting the same
// name again replaces the contents.
void plant(const fs::path& root, const std::string& file, const std::string& contents) {
    fs::create_directories((root / file).parent_path());
    bmtest::writeFile(root / file, contents);
}

// One planted source per row; `rule` is a piece of the rule it must be reported under, or
// empty when the include is allowed.
TEST(IncludeRules, EachRuleOfTheLayout) {
    struct Case {
        // Relative to the root; its folders decide which rules apply to the include.
        const char* file;
        const char* line;
        // Never null, since the loop reads its first character to tell allowed rows from forbidden
        // ones.
        const char* rule;
    };
    // Some rows differ from a neighbour in one detail only. platform/xpcx shares its leading
    // letters with platform/xpc yet is another module, so comparing bare prefixes would wrongly
    // let it into platform/xpc/detail/. A tests/ folder lifts the ban on testing/ headers for
    // share/files, but platform/net/tests still answers to the layer rule.
    const Case cases[] = {
        // Layers.
        {"platform/foundation/A.cpp", "#include \"core/logging/Log.h\"",
         "platform/ never includes higher layers or standins/"},
        {"platform/xpc/A.cpp", "#include \"standins/netext/Crewnet.h\"",
         "platform/ never includes higher layers"},
        {"platform/xpc/A.cpp", "#include \"platform/foundation/URL.h\"", ""},
        {"core/model/A.cpp", "#include \"backendlink/XPCBridge.h\"",
         "core/ may use platform/ only"},
        {"backendlink/A.cpp", "#include \"share/manager/SkiffManager.h\"",
         "backendlink/ may use core/ and platform/ only"},
        {"BMDesign/A.cpp", "#include \"core/logging/Log.h\"", "BMDesign/ may use platform/ only"},
        {"BMDesign/A.cpp", "#include \"platform/ui/views/Text.h\"", ""},
        {"share/files/A.cpp", "#include \"StatusWidgets/WidgetSharedStore.h\"",
         "share/, StatusWidgets/ and sentinel/ never include each other"},
        {"share/files/A.cpp", "#include \"backendlink/LocalAPIClient.h\"", ""},
        {"StatusWidgets/A.cpp", "#include \"sentinel/SentinelImpl.h\"", "never include each other"},
        {"StatusWidgets/A.cpp", "#include \"backendlink/LocalAPIClient.h\"",
         "StatusWidgets/ may use core/, BMDesign/ and platform/ only"},
        {"sentinel/A.cpp", "#include \"share/manager/SkiffManager.h\"", "never include each other"},
        {"sentinel/A.cpp", "#include \"core/logging/Logger.h\"", ""},
        {"sentinel/A.cpp", "#include \"core/model/Node.h\"", "sentinel/ may use core/logging"},
        {"standins/netext/A.cpp", "#include \"core/model/Node.h\"", ""},
        {"standins/guiapp/A.cpp", "#include \"backendlink/XPCBridge.h\"",
         "standins/ may use platform/ and core/model only"},
        {"tests/integration/A.cpp", "#include \"share/manager/SkiffManager.h\"", ""},
        // Spelling of the directive.
        {"platform/foundation/A.cpp", "  #  include   \"core/logging/Log.h\" // why", "platform/"},
        {"platform/foundation/A.cpp", "// #include \"core/logging/Log.h\"", ""},
        // Private headers.
        {"share/views/A.cpp", "#include \"platform/xpc/detail/Frame.h\"",
         "nothing includes another module's detail/ (platform/xpc/detail/ is private)"},
        {"platform/xpc/tests/A.cpp", "#include \"platform/xpc/detail/Frame.h\"", ""},
        {"platform/xpcx/A.cpp", "#include \"platform/xpc/detail/Frame.h\"", "detail/"},
        // Tests and test libraries.
        {"share/files/A.cpp", "#include \"standins/netext/testing/NetextProcess.h\"",
         "only tests include testing/"},
        {"share/files/tests/A.cpp", "#include \"standins/netext/testing/NetextProcess.h\"", ""},
        {"share/bench/A.cpp", "#include \"standins/netext/testing/NetextProcess.h\"", ""},
        {"platform/net/tests/A.cpp", "#include \"standins/netext/testing/NetextProcess.h\"",
         "platform/ never includes"},
        {"share/files/tests/A.cpp", "#include \"share/send/tests/SendHelpers.h\"",
         "no module reaches into another's tests/ (helpers others use go to share/send/testing/)"},
        {"share/files/tests/A.cpp", "#include \"share/files/tests/Fixtures.h\"", ""},
        {"share/files/A.cpp", "#include \"share/files/tests/Fixtures.h\"",
         "only tests include a tests/ folder"},
        {"share/files/A.cpp", "#include \"tests/support/TestSupport.h\"",
         "only tests include tests/support/"},
        {"platform/xpc/tests/A.cpp", "#include \"tests/support/TestSupport.h\"", ""},
        // GTK.
        {"platform/ui/views/A.cpp", "#include <gtk/gtk.h>", "only platform/ui/window includes GTK"},
        {"share/views/A.cpp", "#include <gdk/gdk.h>", "GTK"},
        {"platform/ui/window/A.cpp", "#include <gtk/gtk.h>", ""},
        {"platform/imaging/A.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>", ""},
        // Other headers are not ours to judge.
        {"platform/foundation/A.cpp", "#include \"nlohmann/json.hpp\"", ""},
        {"platform/foundation/A.cpp", "#include <core/thing.h>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // Made anew for each row and removed at the end of the iteration; a shared root would let
        // earlier files raise `checked` above 1 and add their violations.
        bmtest::TemporaryDirectory root{"bm-layering"};
        plant(root.path(), c.file, "#pragma once\n\n" + std::string(c.line) + "\n");
        std::size_t checked = 0;
        const auto found = layering::checkTree(root.path(), &checked);
        EXPECT_EQ(checked, 1u);
        // An allowed row must report nothing. The streamed message is evaluated only when the
        // expectation fails, so front() is never called on an empty vector.
        if (*c.rule == '\0') {
            EXPECT_TRUE(found.empty()) << layering::format(found.front());
            continue;
        }
        // Fatal, because the lines below index found[0]. A failure here leaves the whole test, so
        // later rows do not run.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].file, c.file);
        EXPECT_EQ(found[0].line, 3);
        // The text keeps its odd spacing and trailing comment: the row with "  #  include" must
        // come back unchanged.
        EXPECT_EQ(found[0].text, c.line);
        EXPECT_NE(found[0].rule.find(c.rule), std::string::npos) << found[0].rule;
    }
}

TEST(IncludeRules, RelativeIncludesAreJudgedByWhatTheyName) {
    bmtest::TemporaryDirectory root{"bm-layering"};
    plant(root.path(), "core/logging/Log.h", "#pragma once\n");
    plant(root.path(), "platform/xpc/detail/Frame.h", "#pragma once\n");
    // Resolves to platform/xpc/detail/Frame.h, the file's own module, so it is allowed.
    plant(root.path(), "platform/xpc/Connection.cpp", "#include \"detail/Frame.h\"\n");
    // Two steps up from platform/foundation is the root, so this names core/logging/Log.h and
    // breaks the layer rule.
    plant(root.path(), "platform/foundation/A.cpp", "#include \"../../core/logging/Log.h\"\n");
    // share/ may use platform/, which leaves the private detail/ folder as the only reason to
    // report this one.
    plant(root.path(), "share/views/B.cpp", "#include \"../../platform/xpc/detail/Frame.h\"\n");
    // Names nothing in the tree: a system or generated header.
    plant(root.path(), "share/views/C.cpp", "#include \"Generated.h\"\n");

    const auto found = layering::checkTree(root.path());
    // Six files are planted and two are reported; the indices below also expect platform/ to come
    // before share/.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].file, "platform/foundation/A.cpp");
    EXPECT_NE(found[0].rule.find("platform/ never includes"), std::string::npos);
    EXPECT_EQ(found[1].file, "share/views/B.cpp");
    EXPECT_NE(found[1].rule.find("detail/"), std::string::npos);
}

// Runs the command through the shell and collects its standard output only. `status` receives the
// raw wait status, which is 0 only for a normal exit with code 0. It stays untouched when the pipe
// cannot be opened.
std::string run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    // fread gives 0 at the end of the output, which ends the loop. The count is passed on because
    // the buffer has no terminator.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    // Waits for the command to end, after its output has been read to the end.
    status = ::pclose(pipe);
    return output;
}

TEST(IncludeRules, TheCheckFailsOnAPlantedIncludeAndPrintsItWithTheRule) {
    bmtest::TemporaryDirectory root{"bm-layering"};
    plant(root.path(), "share/files/Good.cpp", "#include \"platform/foundation/URL.h\"\n");
    // Starts as a failure, so a pipe that never opened cannot pass for a clean run.
    int status = -1;
    std::string output = run(std::string(BM_CHECK_INCLUDES) + " " + root.path().string(), status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("the layering holds in 1 files"), std::string::npos) << output;

    plant(root.path(), "share/files/Bad.cpp",
          "#include <string>\n#include \"sentinel/SentinelImpl.h\"\n");
    output = run(std::string(BM_CHECK_INCLUDES) + " " + root.path().string(), status);
    EXPECT_NE(status, 0) << output;
    // Pins the printed layout too: path, line number and include, then the rule indented by four
    // spaces.
    EXPECT_NE(output.find("share/files/Bad.cpp:2: #include \"sentinel/SentinelImpl.h\"\n    "
                          "share/ may use core/, backendlink/, BMDesign/ and platform/ only"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("1 forbidden include in 2 files"), std::string::npos) << output;
}

}  // namespace
