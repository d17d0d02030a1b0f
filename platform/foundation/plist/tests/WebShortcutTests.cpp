/*
 * Tests web shortcuts through real files in a temporary directory, from reading the bytes to the
 * resulting link or error. One test covers both property-list formats, one runs a table of
 * unusable files, and one checks the extension test on bare paths without touching the disk.
 */
#include "platform/foundation/plist/WebShortcut.h"

#include "platform/foundation/plist/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace pf = platform::foundation;

namespace {

// Wraps a body in the XML header, DOCTYPE and plist element, so prescan meets all three before the
// root value.
std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
           "\"http://www.example.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

TEST(WebShortcutTest, ReadsXMLAndBinaryShortcuts) {
    bmtest::TemporaryDirectory dir("bm-webloc");
    bmtest::writeFile(dir / "site.webloc",
                      xmlPlist("<dict><key>URL</key><string> https://example.com/a?b=c&amp;d "
                               "</string></dict>"));
    // The surrounding spaces survive and "&amp;" comes back as "&": entities are decoded but the
    // link is not trimmed.
    EXPECT_EQ(pf::WebShortcut::readFile(dir / "site.webloc").url, " https://example.com/a?b=c&d ");

    pf::PlistDictionary dict;
    dict.set("URL", pf::PlistValue("https://example.org/\u00E9"));
    // A second entry shows that keys other than "URL" do not get in the way.
    dict.set("Other", pf::PlistValue(std::int64_t{7}));
    pf::PlistValue(std::move(dict)).writeFile(dir / "binary.WEBLOC", pf::PlistFormat::binary);
    EXPECT_EQ(pf::WebShortcut::readFile(dir / "binary.WEBLOC").url, "https://example.org/\u00E9");
}

TEST(WebShortcutTest, RefusesWhatIsNoShortcut) {
    bmtest::TemporaryDirectory dir("bm-webloc");
    // Each row fails at a different point: for instance, "nourl" has the key in the wrong case,
    // "number" has a value of the wrong type, and "truncated" has a binary header but ends long
    // before the trailer.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"text.webloc", "[InternetShortcut]\r\nURL=https://example.com\r\n"},
        {"empty.webloc", ""},
        {"array.webloc", xmlPlist("<array><string>https://example.com</string></array>")},
        {"nourl.webloc", xmlPlist("<dict><key>url</key><string>https://x</string></dict>")},
        {"number.webloc", xmlPlist("<dict><key>URL</key><integer>3</integer></dict>")},
        {"truncated.webloc", "bplist00\xd1\x01\x02"},
    };
    for (const auto& c : cases) {
        bmtest::writeFile(dir / c.name, c.contents);
        EXPECT_THROW(pf::WebShortcut::readFile(dir / c.name), pf::WebShortcutError) << c.name;
    }
    EXPECT_THROW(pf::WebShortcut::readFile(dir / "missing.webloc"), pf::WebShortcutError);
    // A directory exists but cannot be read as a file, and must give the same error type.
    EXPECT_THROW(pf::WebShortcut::readFile(dir.path()), pf::WebShortcutError);
}

TEST(WebShortcutTest, ExtensionInAnyCase) {
    EXPECT_TRUE(pf::WebShortcut::hasWebShortcutExtension("/a/b.webloc"));
    EXPECT_TRUE(pf::WebShortcut::hasWebShortcutExtension("B.WebLoc"));
    EXPECT_FALSE(pf::WebShortcut::hasWebShortcutExtension("b.webloc.txt"));
    // Without a dot the whole name is the stem, so there is no extension to match.
    EXPECT_FALSE(pf::WebShortcut::hasWebShortcutExtension("webloc"));
    EXPECT_FALSE(pf::WebShortcut::hasWebShortcutExtension("b.url"));
}

}  // namespace
