/*
 * Checks where the design package looks for its resource bundle and what follows when none is
 * there. Some tests hand candidate directories straight to the lookup functions, and one uses the
 * accessors of the running test program. The last two copy a probe executable into an extension's
 * directory layout and judge it by exit status and output, since a failed search ends the whole
 * process and could not be observed from inside it.
 */
#include "BMDesign/ResourceBundle.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "BMDesign/BundleDcs.h"
#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::Bundle;

namespace {

class ResourceBundleTest : public ::testing::Test {
  protected:
    static void shipResources(const fs::path& into) {
        fs::create_directories(into);
        // Without the recursive option, copy would take only the files directly in the source
        // directory and leave its subdirectories out.
        fs::copy(BM_DESIGN_RESOURCES_SOURCE, into / "BMDesign_BMDesign.bundle",
                 fs::copy_options::recursive);
    }

    // A copy of the probe as an extension's executable: <dir>/<name>.appex/Contents/MacOS/.
    fs::path makeExtension(const std::string& name) {
        const fs::path macOS = dir_ / (name + ".appex") / "Contents" / "MacOS";
        fs::create_directories(macOS);
        fs::copy_file(BM_DESIGN_PROBE, macOS / name);
        return macOS / name;
    }

    bmtest::TemporaryDirectory temporary_{"bmdesign-test"};
    // Declared after temporary_ because members are initialised in declaration order and canonical
    // needs an existing directory. Resolving symbolic links here lets the expected paths match
    // those a child process reports about itself.
    const fs::path dir_ = fs::canonical(temporary_.path());
};

TEST_F(ResourceBundleTest, CandidatesInOrder) {
    shipResources(dir_ / "App.app" / "Contents" / "Resources");
    const Bundle app(dir_ / "App.app");
    // Code.framework is never created, yet it is expected among the candidates: a place is listed
    // first, and whether it holds the bundle is settled when the list is opened.
    const Bundle code(dir_ / "Code.framework");
    const auto candidates = BMDesign::resourceBundleCandidates(app, code);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], dir_ / "App.app" / "Contents" / "Resources");
    EXPECT_EQ(candidates[1], dir_ / "Code.framework");
    EXPECT_EQ(candidates[2], dir_ / "App.app");

    const auto found = BMDesign::openResourceBundle(candidates);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundlePath(),
              dir_ / "App.app" / "Contents" / "Resources" / "BMDesign_BMDesign.bundle");
    EXPECT_TRUE(found->pathForResource("Colors", "xcassets"));
}

TEST_F(ResourceBundleTest, TheFirstCandidateThatHoldsTheBundleWins) {
    shipResources(dir_ / "second");
    shipResources(dir_ / "third");
    // "first" does not exist and must be passed over rather than end the search. "third" also
    // holds a bundle, so only the order can make "second" the answer.
    const auto found =
        BMDesign::openResourceBundle({dir_ / "first", dir_ / "second", dir_ / "third"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundlePath(), dir_ / "second" / "BMDesign_BMDesign.bundle");
    EXPECT_FALSE(BMDesign::openResourceBundle({dir_ / "first", dir_ / "fourth"}));
    EXPECT_FALSE(BMDesign::openResourceBundle({}));
}

TEST_F(ResourceBundleTest, TheTestProgramFindsTheCopyBesideIt) {
    // Linked into the program itself, the package's code bundle is the main bundle.
    EXPECT_EQ(BMDesign::Bundle::dcs().bundlePath(), Bundle::main().bundlePath());
    EXPECT_EQ(&BMDesign::Bundle::dcs(), &BMDesign::Bundle::dcs());
    EXPECT_EQ(BMDesign::resourceBundle().bundlePath(),
              Bundle::main().resourcePath() / "BMDesign_BMDesign.bundle");
    EXPECT_EQ(&BMDesign::resourceBundle(), &BMDesign::resourceBundle());
}

TEST_F(ResourceBundleTest, AnExtensionFindsTheBundleInItsResources) {
    const fs::path exe = makeExtension("StatusWidgets");
    shipResources(dir_ / "StatusWidgets.appex" / "Contents" / "Resources");
    const auto result = platform::process::runToCompletion(exe, {"locate"});
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput,
              (dir_ / "StatusWidgets.appex" / "Contents" / "Resources" / "BMDesign_BMDesign.bundle")
                      .string() +
                  "\n");
}

TEST_F(ResourceBundleTest, WithoutTheBundleTheFirstUseEndsTheProcess) {
    const fs::path exe = makeExtension("SkiffZoderOrivuvura");
    const auto located = platform::process::runToCompletion(exe, {"locate"});
    // A death by signal is expected in the shell's form, 128 plus the signal number: SIGABRT is 6,
    // which gives 134.
    EXPECT_EQ(located.terminationStatus, 128 + SIGABRT);
    EXPECT_EQ(located.standardOutput, "");
    EXPECT_NE(
        located.standardError.find("Fatal error: unable to find bundle named BMDesign_BMDesign"),
        std::string::npos)
        << located.standardError;

    // A program that never needs the resources runs normally without them.
    const auto idle = platform::process::runToCompletion(exe, {"idle"});
    EXPECT_EQ(idle.terminationStatus, 0) << idle.standardError;
    // The path at the end is the .appex directory, not the MacOS directory that holds the
    // executable.
    EXPECT_EQ(idle.standardOutput, "24 1 " + (dir_ / "SkiffZoderOrivuvura.appex").string() + "\n");
}

}  // namespace
