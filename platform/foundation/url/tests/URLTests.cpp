/*
 * Checks URL values made from strings, file paths and raw bytes: how they are encoded, resolved
 * against a base, taken apart and changed. Most tests build their input with make() and compare
 * accessor results with literal text. The fixture tests need a real directory, because file URLs
 * made without a directory flag depend on what exists on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/foundation/url/URL.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::foundation::URL;

// ASSERT macros cannot be used in a function that returns a value, so a failed parse is recorded
// with EXPECT and a placeholder file URL lets the test carry on.
URL make(const char* text) {
    auto url = URL::fromString(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(URL::fileURLWithPath("/"));
}

TEST(URL, LastPathComponentAndExtension) {
    struct Case {
        const char* url;
        const char* last;
        const char* extension;
    };
    // Both answers come from the decoded path without its trailing slash. A dot that starts or
    // ends the name gives no extension, nor does a suffix with a blank: "a.b%20c" has none. Only
    // the last suffix counts, so "x.tar.gz" gives "gz". An empty path gives "", but the root gives
    // "/".
    const Case cases[] = {
        {"https://h/a/b.txt", "b.txt", "txt"},
        {"https://h/a/b/", "b", ""},
        {"https://h", "", ""},
        {"file:///", "/", ""},
        {"https://h/a%20b", "a b", ""},
        {"https://h/x.tar.gz", "x.tar.gz", "gz"},
        {"https://h/.bashrc", ".bashrc", ""},
        {"https://h/a.", "a.", ""},
        {"https://h/dir.d/", "dir.d", "d"},
        {"https://h/a.b%20c", "a.b c", ""},
        {"file:///tmp/photo%20one.JPG", "photo one.JPG", "JPG"},
    };
    for (const auto& c : cases) {
        const URL url = make(c.url);
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.url;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.url;
    }
}

TEST(URL, DirectoryPathsStandardisingAndFileScheme) {
    EXPECT_TRUE(make("https://h/a/").hasDirectoryPath());
    EXPECT_FALSE(make("https://h/a").hasDirectoryPath());
    // "." is dropped and ".." takes "b" away, which leaves "/a/c".
    EXPECT_EQ(make("https://h/a/./b/../c").standardized().absoluteString(), "https://h/a/c");
    // Two ".." segments use up "b" and "a"; the third has nothing left to remove and is ignored.
    EXPECT_EQ(make("https://h/a/b/../../../c").standardized().absoluteString(), "https://h/c");
    // A final ".." leaves a directory, so the trailing slash stays.
    EXPECT_EQ(make("https://h/a/b/..").standardized().absoluteString(), "https://h/a/");
    // The scheme is compared without regard to case.
    EXPECT_TRUE(make("FILE:///x").isFileURL());
    EXPECT_TRUE(make("file:///x").isFileURL());
    EXPECT_FALSE(make("https://h/x").isFileURL());
    EXPECT_EQ(make("https://h/a/b/").path(), "/a/b");
    EXPECT_EQ(make("file:///tmp/a%20b").path(), "/tmp/a b");
}

TEST(URL, FromStringEncodesInvalidCharactersAndResolvesAgainstBase) {
    EXPECT_FALSE(URL::fromString(""));
    EXPECT_EQ(make("a b").absoluteString(), "a%20b");
    EXPECT_EQ(make("http://h/ü?q=1 2").absoluteString(), "http://h/%C3%BC?q=1%202");
    // A "%" that starts no valid escape is encoded, while the complete escape "%41" below is left
    // alone and not encoded twice.
    EXPECT_EQ(make("http://h/100%").absoluteString(), "http://h/100%25");
    EXPECT_EQ(make("http://h/%41").absoluteString(), "http://h/%41");

    // The trailing slash matters: under the standard's merging rules a reference replaces whatever
    // follows the base's last slash, so "b" lands inside "/a/".
    const URL base = make("https://h/a/");
    auto relative = URL::fromString("b", &base);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->absoluteString(), "https://h/a/b");
    EXPECT_EQ(relative->relativeString(), "b");
    EXPECT_EQ(relative->description(), "b -- https://h/a/");
    // The reference "b" has no host itself; the answer comes from the resolved URL.
    EXPECT_EQ(relative->host(), "h");
}

TEST(URL, HostAndPort) {
    const URL url = make("http://127.0.0.1:41112/localapi/v0/status?x=1");
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1");
    EXPECT_EQ(url.port(), 41112);
    EXPECT_EQ(url.query(), "x=1");
    EXPECT_EQ(make("http://[::1]:80/").host(), "::1");
    EXPECT_FALSE(make("file:///x").port());
    // A mailto URL has no authority, so the text after "@" is not a host.
    EXPECT_FALSE(make("mailto:a@b").host());
}

TEST(URL, AppendingPathComponent) {
    // The separator is added only when missing, so both forms of the base give the same result.
    EXPECT_EQ(make("https://h/a").appendingPathComponent("c").absoluteString(), "https://h/a/c");
    EXPECT_EQ(make("https://h/a/").appendingPathComponent("c").absoluteString(), "https://h/a/c");
    EXPECT_EQ(make("https://h/a").appendingPathComponent("c d").absoluteString(),
              "https://h/a/c%20d");
    EXPECT_EQ(make("https://h/a").appendingPathComponent("c", true).absoluteString(),
              "https://h/a/c/");
    // The slash before the removed name is kept.
    EXPECT_EQ(make("https://h/a/b.txt").deletingLastPathComponent().absoluteString(),
              "https://h/a/");
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary directory holding
// "sub dir". The blank in that name also exercises encoding.
class FileURLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = temp_.path().string();
        std::filesystem::create_directory(dir_ + "/sub dir");
    }
    bmtest::TemporaryDirectory temp_{"bm-url"};
    std::string dir_;
};

TEST_F(FileURLTest, ExistingDirectoriesGetATrailingSlash) {
    const URL dir = URL::fileURLWithPath(dir_ + "/sub dir");
    EXPECT_TRUE(dir.hasDirectoryPath());
    EXPECT_EQ(dir.absoluteString(), "file://" + dir_ + "/sub%20dir/");
    EXPECT_EQ(dir.path(), dir_ + "/sub dir");
    // A path that does not exist gets no slash by itself. The explicit flag in the next two checks
    // overrides what is on disk, in both directions.
    EXPECT_FALSE(URL::fileURLWithPath(dir_ + "/missing").hasDirectoryPath());
    EXPECT_TRUE(URL::fileURLWithPath(dir_ + "/missing", true).hasDirectoryPath());
    EXPECT_FALSE(URL::fileURLWithPath(dir_ + "/sub dir", false).hasDirectoryPath());

    const URL root = URL::fileURLWithPath(dir_);
    // Appending to a file URL consults the disk as well: "sub dir" exists and gets the slash,
    // "file.txt" does not.
    EXPECT_TRUE(root.appendingPathComponent("sub dir").hasDirectoryPath());
    EXPECT_FALSE(root.appendingPathComponent("file.txt").hasDirectoryPath());
}

TEST_F(FileURLTest, RelativePathsStartAtTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the check and
    // later tests are not affected.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const URL url = URL::fileURLWithPath("x.txt");
    std::filesystem::current_path(previous);
    // The system may report the current directory with symbolic links resolved, so the expected
    // path is made canonical too.
    EXPECT_EQ(url.path(), std::filesystem::canonical(dir_).string() + "/x.txt");
}

TEST(URL, DataRepresentation) {
    EXPECT_FALSE(URL::fromDataRepresentation({}, nullptr, false));
    const URL base = make("https://h/a/");
    // 0xC3 0xBC is "ü" in UTF-8.
    const std::vector<std::uint8_t> utf8 = {'b', 0xC3, 0xBC};
    auto url = URL::fromDataRepresentation(utf8, &base, true);
    ASSERT_TRUE(url);
    // Asking for an absolute URL folds the base into the text, which leaves no base to keep.
    EXPECT_EQ(url->relativeString(), "https://h/a/b%C3%BC");
    EXPECT_EQ(url->baseURL(), nullptr);
    // Not UTF-8: each byte read as ISO Latin-1.
    auto latin = URL::fromDataRepresentation({'b', 0xFC}, &base, false);
    ASSERT_TRUE(latin);
    // 0xFC is "ü" in Latin-1; it is encoded as its UTF-8 bytes, matching the result above. The
    // base is kept this time.
    EXPECT_EQ(latin->relativeString(), "b%C3%BC");
    EXPECT_NE(latin->baseURL(), nullptr);
}

TEST(URL, EqualityAndHashingUseTheText) {
    std::unordered_map<URL, bool> seen;
    // Each key is a separately made URL, so the second assignment finds the first entry only if
    // equality and hash agree. It then overwrites true with false, leaving two entries.
    seen[make("file:///a")] = true;
    seen[make("file:///a")] = false;
    seen[make("file:///b")] = true;
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen.at(make("file:///a")));
}

}  // namespace
