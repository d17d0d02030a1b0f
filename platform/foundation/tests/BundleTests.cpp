/*
 * Finds out how a program's bundle is located, by two routes. Some tests lay out directories under
 * a temporary folder, run a copy of the probe program from there and read the property list it
 * prints; others call Bundle directly in the test process. The first route needs a process of its
 * own, since what the main bundle is depends on where the running executable lies. The layout,
 * including any Info.plist, has to be on disk before the probe starts.
 */
#include "platform/foundation/bundle/Bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::Bundle;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistFormat;
using platform::foundation::PlistValue;

namespace {

// Canonical because the tests compare paths as text, and a symbolic link on the way would make
// equal places look different. A missing probe makes this throw during static initialisation,
// which ends the program before any test runs.
const fs::path kProbe = fs::canonical(BM_BUNDLE_PROBE);

// The framework builds a new fixture for each test, so bundle names need to be unique only within
// one test.
class BundleTest : public ::testing::Test {
  protected:
    // Resolved for the same reason as kProbe: the temporary directory may itself be reached
    // through a link.
    void SetUp() override { dir_ = fs::canonical(temp_.path()); }

    // <dir>/<bundle>/Contents/MacOS/<name>, a copy of the probe, with an Info.plist when given.
    fs::path makeBundle(const std::string& bundle, const std::optional<std::string>& infoPlist,
                        const std::string& name = "foundation_bundle_probe") {
        const fs::path contents = dir_ / bundle / "Contents";
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "Resources");
        const fs::path exe = contents / "MacOS" / name;
        // A real copy, since resolving a link would lead back to the probe's own directory. The
        // copy throws if the target exists, so a test can build a given bundle and name only once.
        fs::copy_file(kProbe, exe);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the probe runs. No value means no file, whereas an empty string makes an empty
        // file; the broken-plist test relies on the difference.
        if (infoPlist) std::ofstream(contents / "Info.plist") << *infoPlist;
        return exe;
    }

    static PlistValue run(const fs::path& exe) {
        const auto result = platform::process::runToCompletion(exe);
        // An EXPECT rather than an ASSERT, which cannot be used in a function that returns a
        // value; the output is still parsed after a bad exit status.
        EXPECT_EQ(result.terminationStatus, 0) << result.standardOutput;
        return PlistValue::parse(result.standardOutput);
    }

    static std::string text(const PlistValue& report, const char* key) {
        const PlistValue* value = report.find(key);
        // A missing key and a value that is not a string both give the marker, which cannot be
        // mistaken for the empty string the probe writes for an absent value.
        return value && value->string() ? *value->string() : "<missing>";
    }

    static std::string infoPlist(const std::string& identifier) {
        return PlistValue(PlistDictionary{{"CFBundleIdentifier", identifier},
                                          {"CFBundleExecutable", "foundation_bundle_probe"}})
            .toXML();
    }

    bmtest::TemporaryDirectory temp_{"bundle-test"};
    fs::path dir_;
};

TEST_F(BundleTest, BareExecutableUsesItsDirectoryAndEmbeddedInfo) {
    const PlistValue report = run(kProbe);
    EXPECT_EQ(*report.find("bare")->boolean(), true);
    EXPECT_EQ(text(report, "bundlePath"), kProbe.parent_path().string());
    EXPECT_EQ(text(report, "resourcePath"), kProbe.parent_path().string());
    EXPECT_EQ(text(report, "executablePath"), kProbe.string());
    EXPECT_EQ(text(report, "infoPlistPath"), "");
    EXPECT_EQ(text(report, "infoPlistError"), "");
    // The identifier and the version arrive although infoPlistPath is empty: they come from the
    // information embedded in the executable, not from a file beside it.
    EXPECT_EQ(text(report, "bundleIdentifier"), "com.brindlemesh.tests.bundleprobe");
    EXPECT_EQ(*report.find("info")->find("CFBundleVersion")->string(), "7");
}

TEST_F(BundleTest, ExecutableInsideAnAppOrAppexUsesTheBundle) {
    for (const std::string bundle : {"Probe.app", "Plug In.appex"}) {
        const fs::path exe =
            makeBundle(bundle, infoPlist("com.example." + std::to_string(bundle.size())));
        const PlistValue report = run(exe);
        EXPECT_EQ(*report.find("bare")->boolean(), false);
        EXPECT_EQ(text(report, "bundlePath"), (dir_ / bundle).string());
        EXPECT_EQ(text(report, "resourcePath"),
                  (dir_ / bundle / "Contents" / "Resources").string());
        EXPECT_EQ(text(report, "infoPlistPath"),
                  (dir_ / bundle / "Contents" / "Info.plist").string());
        EXPECT_EQ(text(report, "executablePath"), exe.string());
        EXPECT_EQ(text(report, "bundleIdentifier"), "com.example." + std::to_string(bundle.size()));
    }
}

TEST_F(BundleTest, MacOSFolderOfAnUnknownKindIsStillBare) {
    // The folder has the Contents/MacOS layout, but neither a known extension nor an Info.plist,
    // so the layout alone does not make it a bundle.
    const fs::path exe = makeBundle("Tools", std::nullopt);
    const PlistValue report = run(exe);
    EXPECT_EQ(*report.find("bare")->boolean(), true);
    EXPECT_EQ(text(report, "bundlePath"), exe.parent_path().string());
    EXPECT_EQ(text(report, "bundleIdentifier"), "com.brindlemesh.tests.bundleprobe");
    // With an Info.plist the same folder is a bundle, whatever its extension.
    std::ofstream(dir_ / "Tools" / "Contents" / "Info.plist") << infoPlist("com.example.tools");
    EXPECT_EQ(text(run(exe), "bundleIdentifier"), "com.example.tools");
}

TEST_F(BundleTest, BrokenInfoPlistGivesAnEmptyDictionaryAndAReason) {
    // Three ways to be unusable: XML that stops halfway, a well-formed list whose top level is an
    // array, and a file of no bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Garbage.app", "<plist><dict><key>CFBundleIdentifier</key>"},
        {"Array.app", PlistValue(platform::foundation::PlistArray{1, 2}).toXML()},
        {"Empty.app", ""},
    };
    for (const auto& [bundle, contents] : cases) {
        const PlistValue report = run(makeBundle(bundle, contents));
        EXPECT_EQ(*report.find("bare")->boolean(), false) << bundle;
        EXPECT_TRUE(report.find("info")->dictionary()->empty()) << bundle;
        // The copied probe still carries its embedded identifier, so the empty string shows that a
        // broken Info.plist is not replaced by the embedded information.
        EXPECT_EQ(text(report, "bundleIdentifier"), "") << bundle;
        EXPECT_NE(text(report, "infoPlistError").find("Info.plist"), std::string::npos)
            << bundle << ": " << text(report, "infoPlistError");
    }
    // No Info.plist at all in an .app.
    const PlistValue report = run(makeBundle("None.app", std::nullopt));
    EXPECT_TRUE(report.find("info")->dictionary()->empty());
    EXPECT_NE(text(report, "infoPlistError"), "");
}

TEST_F(BundleTest, ForExecutableMatchesWhatTheProgramSees) {
    const fs::path exe = makeBundle("Same.app", infoPlist("com.example.same"));
    const Bundle bundle = Bundle::forExecutable(exe);
    const PlistValue report = run(exe);
    EXPECT_EQ(bundle.bundlePath().string(), text(report, "bundlePath"));
    EXPECT_EQ(bundle.resourcePath().string(), text(report, "resourcePath"));
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.same");
    // makeBundle creates no PlugIns folder, so this path is derived from the layout and says
    // nothing about whether the folder exists.
    EXPECT_EQ(bundle.builtInPlugInsPath(), dir_ / "Same.app" / "Contents" / "PlugIns");
    EXPECT_EQ(*bundle.objectForInfoDictionaryKey("CFBundleExecutable")->string(),
              "foundation_bundle_probe");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("NoSuchKey"), nullptr);
}

TEST_F(BundleTest, MainBundleOfTheTestProgramIsItsDirectory) {
    const Bundle& main = Bundle::main();
    const fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_TRUE(main.isBareExecutable());
    EXPECT_EQ(main.bundlePath(), self.parent_path());
    EXPECT_EQ(main.executablePath(), self);
    EXPECT_EQ(main.infoPlistPath(), std::nullopt);
    EXPECT_EQ(main.bundleIdentifier(), std::nullopt);  // nothing embedded in the test program
    // Having no information is not an error for a bare executable, unlike for an .app without an
    // Info.plist, which reports a reason.
    EXPECT_EQ(main.infoPlistError(), std::nullopt);
    // Compares addresses: each call returns the same object.
    EXPECT_EQ(&main, &Bundle::main());
}

// Only its address matters, as a piece of code known to lie in the test executable.
void functionOfThisProgram() {}

TEST_F(BundleTest, ForAddressFindsTheObjectThatHoldsTheCode) {
    const Bundle own = Bundle::forAddress(reinterpret_cast<const void*>(&functionOfThisProgram));
    EXPECT_EQ(own.executablePath(), fs::canonical("/proc/self/exe"));
    // A function of the C library lives in a shared object of its own folder.
    const Bundle libc = Bundle::forAddress(reinterpret_cast<const void*>(&::getpid));
    // Stops the test here if there is no path, because the lines below dereference it.
    ASSERT_TRUE(libc.executablePath());
    EXPECT_NE(libc.executablePath(), own.executablePath());
    // Only the start of the name is compared, since the library's file name carries a version
    // suffix.
    EXPECT_TRUE(libc.executablePath()->filename().string().starts_with("libc.so"))
        << *libc.executablePath();
    EXPECT_TRUE(libc.isBareExecutable());
}

TEST_F(BundleTest, BundleDirectoriesAndResources) {
    // A bundle directory given by path, its executable named by CFBundleExecutable.
    const fs::path exe =
        makeBundle("ByPath.app", infoPlist("com.example.bypath"), "foundation_bundle_probe");
    std::ofstream(dir_ / "ByPath.app" / "Contents" / "Resources" / "Colors.json") << "{}";
    fs::create_directories(dir_ / "ByPath.app" / "Contents" / "Resources" / "en.lproj");
    std::ofstream(dir_ / "ByPath.app" / "Contents" / "Resources" / "en.lproj" /
                  "Localizable.strings")
        << "";
    // Built from the directory this time, so the executable has to be found through
    // CFBundleExecutable.
    const Bundle app(dir_ / "ByPath.app");
    EXPECT_EQ(app.executablePath(), exe);
    EXPECT_EQ(app.bundleIdentifier(), "com.example.bypath");
    const fs::path resources = dir_ / "ByPath.app" / "Contents" / "Resources";
    EXPECT_EQ(app.pathForResource("Colors", "json"), resources / "Colors.json");
    EXPECT_EQ(app.pathForResource("Colors.json"), resources / "Colors.json");
    EXPECT_EQ(app.pathForResource("Localizable", "strings", "en.lproj"),
              resources / "en.lproj" / "Localizable.strings");
    EXPECT_EQ(app.pathForResource("Missing", "json"), std::nullopt);
    // Contents/Info.plist does exist one level above Resources, so the empty result here and in
    // the next line means that leaving the resource folder is refused, not that the file was
    // absent.
    EXPECT_EQ(app.pathForResource("../Info", "plist"), std::nullopt);
    EXPECT_EQ(app.pathForResource("Info", "plist", ".."), std::nullopt);

    // A flat resource bundle.
    const fs::path flat = dir_ / "Design.bundle";
    fs::create_directories(flat / "Assets");
    // Written in binary form, while the other bundles use XML, so reading has to cope with both.
    PlistValue(PlistDictionary{{"CFBundleIdentifier", "com.example.design"}})
        .writeFile(flat / "Info.plist", PlistFormat::binary);
    const Bundle design(flat);
    EXPECT_FALSE(design.isBareExecutable());
    EXPECT_EQ(design.bundleIdentifier(), "com.example.design");
    // With no Contents folder, the bundle directory itself serves as the resource folder.
    EXPECT_EQ(design.resourcePath(), flat);
    EXPECT_EQ(design.infoPlistPath(), flat / "Info.plist");
    EXPECT_EQ(design.executablePath(), std::nullopt);
    // Assets is a directory, so a resource need not be a regular file.
    EXPECT_EQ(design.pathForResource("Assets"), flat / "Assets");

    // A path that does not exist gives an empty optional, so callers can probe for a bundle
    // without catching anything.
    EXPECT_EQ(Bundle::withPath(dir_ / "Nowhere.bundle"), std::nullopt);
    EXPECT_TRUE(Bundle::withPath(flat));
}

}  // namespace
