/*
 * Checks how settings resolve for different running bundles, which one test process cannot do
 * because its own bundle is fixed. Each run wraps a copy of the probe program in a fresh bundle,
 * passes it commands and compares what it prints. Preferences are written into a temporary folder
 * that the probe finds through environment variables, so the tests must write a domain before the
 * run that reads it. Runs within one test share that folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/defaults/testing/TempDefaultsFolder.h"
#include "platform/process/Process.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;
using ProbeResult = platform::process::ProcessResult;
using platform::defaults::testing::TempDefaultsFolder;
using platform::process::runToCompletion;

// Builds X.appex/Contents/{Info.plist, MacOS/settings_probe} with this Info.plist and runs the
// probe from there, so that it is the bundle the test describes.
class BundleProbeTests : public ::testing::Test {
  protected:
    // The info dictionary decides which bundle the probe believes it is, and each command asks it
    // one question, answered on standard output in the same order.
    ProbeResult runAs(const PlistDictionary& info, const std::vector<std::string>& commands) {
        // The counter gives each run its own directory, Probe1.appex and then Probe2.appex,
        // because copy_file fails when its target already exists.
        const fs::path bundle = folder.root() / ("Probe" + std::to_string(++count) + ".appex");
        fs::create_directories(bundle / "Contents" / "MacOS");
        PlistDictionary full = info;
        // The executable name must match the file copied below; tests supply only the keys they
        // are about.
        full.set("CFBundleExecutable", "settings_probe");
        PlistValue(full).writeFile(bundle / "Contents" / "Info.plist",
                                   platform::foundation::PlistFormat::xml);
        const fs::path exe = bundle / "Contents" / "MacOS" / "settings_probe";
        fs::copy_file(BM_SETTINGS_PROBE, exe);
        // The two directories point the probe at this test's preferences, and the log backend
        // sends its log to standard error, away from the compared output.
        return runToCompletion(exe, commands,
                               {{"BM_PREFERENCES_DIR", folder.preferences().string()},
                                {"BM_MANAGED_PREFERENCES_DIR", folder.managed().string()},
                                {"BM_LOG_BACKEND", "stderr"}});
    }

    TempDefaultsFolder folder;
    // Counts the bundles built by this fixture; each test gets a new fixture and starts again from
    // zero.
    int count = 0;
};

constexpr const char* kGroup = "group.Q8H2K6N4R0.brindlemesh.shared";

TEST_F(BundleProbeTests, TheWidgetReadsSharedSettingsFromItsOwnDefaults) {
    // The group suite holds true for two flags that the standalone widget must not see, and the
    // widget's own domain holds the third.
    folder.writeDomain(
        folder.preferences(), kGroup,
        {{"ForceEnabled", PlistValue(true)}, {"AlwaysOn.Enabled", PlistValue(true)}});
    folder.writeDomain(folder.preferences(), "brindlemesh.nwk.indie.widgets",
                       {{"VPNOnDemandIsUserConfigured", PlistValue(true)}});
    const ProbeResult result =
        runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.indie.widgets")},
               {"brindlemesh.nwk.macos.app_group_id", PlistValue(kGroup)}},
              {"current", "bool:ForceEnabled", "bool:AlwaysOn.Enabled",
               "bool:VPNOnDemandIsUserConfigured"});
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    // After the identifier line come the answers in command order: the two flags set only in the
    // group read false, and the one in the widget's own domain reads true.
    EXPECT_EQ(result.standardOutput, "brindlemesh.nwk.indie.widgets indie=1\nfalse\nfalse\ntrue\n");

    // The administrator still decides first.
    folder.forceSettings("brindlemesh.nwk.indie.widgets", {{"ForceEnabled", PlistValue(true)}});
    // This bundle names no app group, and needs none, since a standalone bundle uses its standard
    // defaults. The flag was false in the run above, so true can only come from the forced
    // dictionary.
    const ProbeResult forced =
        runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.indie.widgets")}},
              {"bool:ForceEnabled"});
    EXPECT_EQ(forced.standardOutput, "true\n");
}

TEST_F(BundleProbeTests, TheFullEditionWidgetReadsTheGroupSuite) {
    // The same flag in the same suite as in the standalone test, but here the edition makes the
    // suite the store, so it reads true.
    folder.writeDomain(folder.preferences(), kGroup, {{"ForceEnabled", PlistValue(true)}});
    const ProbeResult result =
        runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.macos.widgets")},
               {"brindlemesh.nwk.macos.app_group_id", PlistValue(kGroup)}},
              {"current", "appGroupID", "bool:ForceEnabled"});
    EXPECT_EQ(result.standardOutput,
              "brindlemesh.nwk.macos.widgets indie=0\n" + std::string(kGroup) + "\ntrue\n");
}

TEST_F(BundleProbeTests, AnAppGroupKeyThatIsNoStringGivesNoGroup) {
    // The key is present but holds an integer, so the type check rejects it just as if it were
    // missing.
    const ProbeResult result = runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.macos")},
                                      {"brindlemesh.nwk.macos.app_group_id", PlistValue(42)}},
                                     {"appGroupID"});
    EXPECT_EQ(result.standardOutput, "none\n");
}

TEST_F(BundleProbeTests, AFailingSuiteLogsTwoLinesAndReadsNothing) {
    // The global domain is a suite name that cannot be opened.
    const ProbeResult result =
        runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.macos")},
               {"brindlemesh.nwk.macos.app_group_id", PlistValue("NSGlobalDomain")}},
              {"--logs", "strings:Hosts"});
    // The failure to open the suite is caught while the list is read, so the probe still ends
    // normally.
    EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
    // The error line comes from creating the suite and the info line from the list setting that
    // caught the exception; their order follows the throw.
    EXPECT_EQ(result.standardOutput,
              "none\n"
              "log General error: Failed to create app group user defaults\n"
              "log General info: failed to read Hosts: failedToCreateAppGroupDefaults\n");

    // A Boolean setting skips the key each time (twice here: primary and legacy would be more)
    // and falls back to its default.
    const ProbeResult boolean =
        runAs({{"CFBundleIdentifier", PlistValue("brindlemesh.nwk.macos")},
               {"brindlemesh.nwk.macos.app_group_id", PlistValue("NSGlobalDomain")}},
              {"--logs", "bool:ForceEnabled"});
    // Unlike the list above, the Boolean read adds no info line that names the key.
    EXPECT_EQ(boolean.standardOutput,
              "false\n"
              "log General error: Failed to create app group user defaults\n");
}

TEST_F(BundleProbeTests, AnUnknownBundleStopsTheProcess) {
    // The first identifier differs from a registered one only in its capital I, which shows that
    // case matters; the second is wholly foreign.
    for (const char* identifier : {"brindlemesh.nwk.Indie.widgets", "some.other.app"}) {
        const ProbeResult result =
            runAs({{"CFBundleIdentifier", PlistValue(identifier)}}, {"current"});
        EXPECT_NE(result.terminationStatus, 0) << identifier;
        // The lookup stops the process before the command can print its answer.
        EXPECT_EQ(result.standardOutput, "") << identifier;
        EXPECT_NE(
            result.standardError.find("The current bundleIdentifier is unknown to the registry"),
            std::string::npos)
            << result.standardError;
    }
    // Without an identifier the Info.plist still names the executable, so only the missing key
    // separates this run from a valid bundle.
    const ProbeResult none = runAs({}, {"current"});
    EXPECT_NE(none.terminationStatus, 0);
}

}  // namespace
