/*
 * Checks what a process reports about itself, first in this test program and then in a probe
 * program started with chosen arguments and environment. The probe prints its answers as a
 * property list, which the tests parse from its standard output. Within this program the tests
 * share one ProcessInfo object, so a test that changes its system version has to put the old one
 * back.
 */
#include "platform/foundation/bundle/ProcessInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::PlistValue;
using platform::foundation::ProcessInfo;

namespace {

TEST(ProcessInfo, DescribesThisProcess) {
    const ProcessInfo& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.processName(), "platform_foundation_tests");
    EXPECT_EQ(info.processIdentifier(), ::getpid());
    ASSERT_FALSE(info.arguments().empty());
    EXPECT_EQ(fs::path(info.arguments()[0]).filename(), "platform_foundation_tests");
    // The buffer is zeroed and one byte is held back from gethostname, so the name stays
    // terminated even if it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(info.hostName(), host);
}

TEST(ProcessInfo, EnvironmentIsCurrent) {
    ::setenv("BM_PROCESSINFO_TEST", "a=b", 1);
    // The variable was set after the process started, so a copy of the environment taken once at
    // startup could miss it, and would still show it after the unsetenv.
    EXPECT_EQ(ProcessInfo::processInfo().environment().at("BM_PROCESSINFO_TEST"), "a=b");
    ::unsetenv("BM_PROCESSINFO_TEST");
    EXPECT_EQ(ProcessInfo::processInfo().environment().count("BM_PROCESSINFO_TEST"), 0u);
}

// The name comes from the executable file, whatever argv[0] or a symlink say.
TEST(ProcessInfo, AnotherProcessSeesItsOwnNameArgumentsAndEnvironment) {
    bmtest::TemporaryDirectory dir{"processinfo-test"};
    const fs::path link = dir / "renamed-link";
    fs::create_symlink(BM_BUNDLE_PROBE, link);

    const auto result =
        platform::process::runToCompletion(link, {"first", "with space", ""},
                                           {{"BM_PROBE_VALUE", "from the test"}});
    // Stops here if the probe failed, because its output might then not parse as a property list.
    ASSERT_EQ(result.terminationStatus, 0) << result.standardOutput;
    const PlistValue report = PlistValue::parse(result.standardOutput);
    EXPECT_EQ(*report.find("processName")->string(), "foundation_bundle_probe");
    const auto& arguments = *report.find("arguments")->array();
    // The path it was started by comes first, followed by the three arguments; the empty one must
    // not be dropped.
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(*arguments[0].string(), link.string());
    EXPECT_EQ(*arguments[1].string(), "first");
    EXPECT_EQ(*arguments[2].string(), "with space");
    EXPECT_EQ(*arguments[3].string(), "");
    EXPECT_EQ(*report.find("probeValue")->string(), "from the test");
    EXPECT_GT(*report.find("processIdentifier")->int64(), 0);
    EXPECT_NE(*report.find("processIdentifier")->int64(), ::getpid());
}

TEST(ProcessInfo, OperatingSystemVersionIsASettingTestsCanChange) {
    ProcessInfo& info = ProcessInfo::processInfo();
    const auto original = info.operatingSystemVersion();
    // Relies on this process starting at 14.0.0, and so on the earlier tests having left the
    // shared setting alone.
    EXPECT_EQ(original, (platform::foundation::OperatingSystemVersion{14, 0, 0}));
    EXPECT_TRUE(info.isOperatingSystemAtLeast({14, 0, 0}));
    EXPECT_FALSE(info.isOperatingSystemAtLeast({14, 0, 1}));

    info.setOperatingSystemVersion({13, 6, 0});
    EXPECT_FALSE(info.isOperatingSystemAtLeast({14, 0, 0}));
    // Components are compared from the left: 13 equals 13, then 6 is above 5, so the final 0
    // against 9 no longer matters.
    EXPECT_TRUE(info.isOperatingSystemAtLeast({13, 5, 9}));
    info.setOperatingSystemVersion({15, 1, 0});
    EXPECT_TRUE(info.isOperatingSystemAtLeast({14, 0, 0}));
    // Restores the shared object for later tests. The checks above are EXPECTs, which carry on
    // after a failure, so this line is still reached.
    info.setOperatingSystemVersion(original);
}

TEST(ProcessInfo, ParsesOperatingSystemVersions) {
    using V = platform::foundation::OperatingSystemVersion;
    // One to three numbers are accepted and absent ones count as zero. Anything else, such as a
    // trailing dot, a fourth number or a space, gives nullopt and not a partial version.
    const struct {
        const char* text;
        std::optional<V> expected;
    } cases[] = {
        {"14", V{14, 0, 0}},       {"13.6", V{13, 6, 0}},  {"14.2.1", V{14, 2, 1}},
        {"", std::nullopt},        {"14.", std::nullopt},  {".14", std::nullopt},
        {"14.2.1.0", std::nullopt}, {"fourteen", std::nullopt}, {"14 ", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessInfo::parseOperatingSystemVersion(c.text), c.expected) << c.text;
    }
}

TEST(ProcessInfo, StartsAtTheVersionTheEnvironmentNames) {
    // A separate process is used so that the variable is in place before it starts and this
    // program's own version stays unchanged.
    const auto result = platform::process::runToCompletion(
        BM_BUNDLE_PROBE, {}, {{"BM_MACOS_VERSION", "13.6"}});
    ASSERT_EQ(result.terminationStatus, 0) << result.standardOutput;
    const PlistValue report = PlistValue::parse(result.standardOutput);
    EXPECT_EQ(*report.find("operatingSystemVersion")->string(), "13.6.0");
}

}  // namespace
