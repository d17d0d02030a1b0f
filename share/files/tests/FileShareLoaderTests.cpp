// Conversions of links, shortcuts, texts and images into temporary files.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "platform/extensionkit/ItemProviderError.h"
#include "platform/foundation/formatters/Date.h"
#include "platform/imaging/testing/ImageFixtures.h"
#include "share/files/FileShareLoader.h"
#include "share/files/TemporaryShareFile.h"
#include "share/files/tests/ShareFilesTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ek = platform::extensionkit;
using platform::foundation::URL;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;
using sharefilestest::clearShareTmp;
using sharefilestest::lines;
using sharefilestest::runWithMain;
using sharefilestest::shareTmp;
using sharefilestest::shareTmpNames;

// Feeds hand-built providers and loaded items to FileShareLoader and checks the files that appear
// in the temporary share directory. Type ranking and the file-like check are tested first, then
// the whole inline route, then the single conversions for URLs, texts, shortcuts and images. File
// names are derived from the content, so the expected names are fixed strings and equal content
// from different sources must give the same name. The directory is shared by the whole test
// binary, so it has to be emptied before each case that lists it.
ek::ItemData bytes(std::string_view text) {
    return ek::ItemData(text.begin(), text.end());
}

// Both lines end in CRLF, the last one included, and the content is compared byte for byte.
std::string linkContent(const std::string& link) {
    return "[InternetShortcut]\r\nURL=" + link + "\r\n";
}

// Input files live in `dir`, apart from the temporary share directory, so they do not count as
// output. SetUp() removes the share directory itself and not just its contents, which lets a test
// see whether a conversion creates it.
class Conversions : public testing::Test {
  protected:
    void SetUp() override { clearShareTmp(); }

    // The one file the temporary directory holds, by name and content; "" when it holds none.
    void expectOnlyFile(const std::optional<URL>& url, const std::string& name,
                        const std::string& content, const std::string& context) {
        if (name.empty()) {
            // The message dereferences `url`, which is fine because gtest evaluates it only when
            // the expectation fails, that is, when a URL is present.
            EXPECT_FALSE(url) << context << ": " << url->absoluteString();
            EXPECT_TRUE(shareTmpNames().empty()) << context;
            return;
        }
        // A fatal failure here leaves only this helper, so the calling test goes on with its next
        // case.
        ASSERT_TRUE(url) << context;
        EXPECT_EQ(fs::path(url->path()), shareTmp() / name) << context;
        // Comparing the full listing also catches stray files left beside the expected one.
        EXPECT_EQ(shareTmpNames(), std::vector<std::string>{name}) << context;
        EXPECT_EQ(bmtest::readFile(shareTmp() / name), content) << context;
    }

    bmtest::TemporaryDirectory dir{"bm-conversions"};
};

TEST(TypeRanking, LinksThenPlainThenRichThenOtherText) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> ranked;
    };
    // The result follows the kind of type and not the order given: html, text, rtf,
    // utf8-plain-text comes back as utf8-plain-text, rtf, text. Types that cannot be used inline,
    // such as file URLs, HTML, images and unknown ids, are dropped, and a repeated id is kept
    // once.
    const std::vector<Case> cases{
        {{"public.plain-text", "public.url"}, {"public.url", "public.plain-text"}},
        {{"public.file-url", "public.url"}, {"public.url"}},
        {{"public.html", "public.text", "public.rtf", "public.utf8-plain-text"},
         {"public.utf8-plain-text", "public.rtf", "public.text"}},
        {{"com.apple.flat-rtfd", "public.rtf"}, {"com.apple.flat-rtfd", "public.rtf"}},
        {{"public.png"}, {}},
        {{"public.html"}, {}},
        {{"com.example.never-heard-of", "public.plain-text", "public.plain-text"},
         {"public.plain-text"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileShareLoader::rankedTypeIdentifiers(c.given), c.ranked)
            << testing::PrintToString(c.given);
    }
}

TEST(TypeRanking, FileLikeTypes) {
    bmtest::TemporaryDirectory dir{"bm-file-like"};
    bmtest::writeFile(dir / "notes.txt", "x");
    struct Case {
        const char* name;
        std::shared_ptr<ek::NSItemProvider> provider;
        bool fileLike;
    };
    // Every id gets the same string as its payload, so a positive answer can only come from the
    // declared type and not from the data.
    auto withTypes = [](std::vector<std::string> ids) {
        auto provider = ek::NSItemProvider::make();
        for (auto& id : ids)
            provider->registerItem(id, ek::LoadedItem(std::string("x")));
        return provider;
    };
    // One file-like type is enough, even when an unknown id is registered before it; a provider
    // without types is not file-like.
    const std::vector<Case> cases{
        {"a file", ek::NSItemProvider::forFile(dir / "notes.txt"), true},
        {"an image", withTypes({"public.png"}), true},
        {"a movie", withTypes({"public.mpeg-4"}), true},
        {"audio", withTypes({"public.mp3"}), true},
        {"a link", ek::NSItemProvider::forURL({"https://example.com/"}), false},
        {"text", ek::NSItemProvider::forText("x"), false},
        {"unknown then image", withTypes({"com.example.unknown", "public.jpeg"}), true},
        {"nothing", withTypes({}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileShareLoader::hasFileLikeType(*c.provider), c.fileLike) << c.name;
    }
}

TEST_F(Conversions, InlineShares) {
    struct Case {
        const char* name;
        // A factory instead of a finished provider, so that each provider is made inside the loop,
        // just before it is loaded.
        std::function<std::shared_ptr<ek::NSItemProvider>()> provider;
        std::string file;  // "" for none
        std::string content;
        // Set for the cases that give no file; the loader then logs a second line saying that no
        // inline share was found.
        bool noInlineLine = false;
    };
    auto with = [](std::vector<std::pair<std::string, ek::LoadedItem>> reps) {
        // Captures the list by value because the returned function runs long after this call has
        // ended.
        return [reps] {
            auto provider = ek::NSItemProvider::make();
            for (const auto& [id, item] : reps)
                provider->registerItem(id, item);
            return provider;
        };
    };
    bmtest::writeFile(dir / "notes.txt", "local");
    bmtest::writeFile(dir / "Page.webloc",
                      R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>URL</key><string>https://example.net/shortcut</string></dict></plist>
)");
    // The formatted source of "Rich text body". The rich text object below holds the same words,
    // so both cases expect the same file name.
    const std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}\f0 Rich text body})";
    // Text under a link type is trimmed before it is named and written, so the padded link gets
    // the same file as the shortcut that holds the bare address. Plain text keeps its blanks in
    // the file, but text made only of blanks gives no file. Bytes that do not parse as RTF are
    // taken as UTF-8, while bytes that are not valid UTF-8 give nothing.
    const std::vector<Case> cases{
        {"a web link", [] { return ek::NSItemProvider::forURL({"https://example.com/a?b=1"}); },
         "eee8d34a0e190443cdd0a5a5528a2f38.url", linkContent("https://example.com/a?b=1")},
        {"link before text",
         with({{"public.plain-text", std::string("Hello plain")},
               {"public.url", ek::ItemURL{"https://example.org/page"}}}),
         "9581748591dea7ea8fe7e5ef931ee40d.url", linkContent("https://example.org/page")},
        {"three letters", [] { return ek::NSItemProvider::forText("abc"); },
         "900150983cd24fb0d6963f7d28e17f72.txt", "abc"},
        {"text keeps its blanks", [] { return ek::NSItemProvider::forText("  padded text \n"); },
         "76a127495689fb22b83a3bf2f55c80d4.txt", "  padded text \n"},
        {"blank text", [] { return ek::NSItemProvider::forText(" \n\t "); }, "", "", true},
        {"RTF bytes", with({{"public.rtf", bytes(rtf)}}), "b86fafec09a0762c37ab9bced84d4662.txt",
         "Rich text body"},
        {"broken RTF falls back to UTF-8", with({{"public.rtf", bytes("Just some words")}}),
         "70a77502fe7eefa1710607a7cbc6ab3c.txt", "Just some words"},
        {"rich text object", with({{"public.rtf", ek::AttributedText{"Rich text body"}}}),
         "b86fafec09a0762c37ab9bced84d4662.txt", "Rich text body"},
        {"bytes that are no UTF-8", with({{"public.plain-text", bytes("\xff\xfe\x80")}}), "", "",
         true},
        {"text under a link type is a link",
         with({{"public.url", std::string("  https://example.net/shortcut \n")}}),
         "02a1f576f789042c7e0b3b342802298c.url", linkContent("https://example.net/shortcut")},
        {"html only", with({{"public.html", std::string("<b>x</b>")}}), "", "", true},
        {"a shortcut file under a link type",
         with({{"public.url", ek::ItemURL::fileURL(dir.path() / "Page.webloc")}}),
         "02a1f576f789042c7e0b3b342802298c.url", linkContent("https://example.net/shortcut")},
        {"another local file under a link type",
         with({{"public.url", ek::ItemURL::fileURL(dir.path() / "notes.txt")}}), "", "", true},
        {"a failing type gives way to the next",
         [] {
             auto provider = ek::NSItemProvider::make();
             // The link type ranks first, so its loader is tried and throws before the plain text
             // gets its turn. The error must not reach the caller.
             provider->registerItem("public.url", []() -> ek::LoadedItem {
                 throw ek::ItemProviderError(ek::ItemProviderError::Code::unavailableCoercion,
                                             "no");
             });
             provider->registerItem("public.plain-text",
                                    ek::LoadedItem(std::string("Hello plain")));
             return provider;
         },
         "d95287d66cd3b48ab66301e623735980.txt", "Hello plain"},
    };
    for (const auto& c : cases) {
        // Every case needs an empty directory, since expectOnlyFile() checks the complete listing.
        clearShareTmp();
        LogCapture capture;
        auto provider = c.provider();
        const auto url = runWithMain(FileShareLoader::loadInlineShare(provider));
        expectOnlyFile(url, c.file, c.content, c.name);

        // Rebuilds the list as the loader logs it, in registration order and not in ranked order.
        // The string starts with a length of 1, so the first id gets no comma; two ids give
        // ["public.plain-text", "public.url"].
        std::string types = "[";
        for (const auto& id : provider->registeredTypeIdentifiers())
            types += (types.size() > 1 ? ", \"" : "\"") + id + "\"";
        types += "]";
        std::vector<std::string> expected{"share attachment types: " + types};
        if (c.noInlineLine) expected.push_back("share attachment: no inline share in " + types);
        // The whole list is compared, so any further info line in this category fails the case.
        EXPECT_EQ(lines(capture, "Skiff", OSLogType::info), expected) << c.name;
    }
}

TEST_F(Conversions, FileLikeProvidersAreNotLoadedInline) {
    bmtest::writeFile(dir / "report.txt", "x");
    // Counts how often the image's load handler runs; a file-like provider has to be turned away
    // before its data is requested.
    std::atomic<int> loads{0};
    auto image = ek::NSItemProvider::make();
    image->registerItem("public.png", [&]() -> ek::LoadedItem {
        ++loads;
        return ek::ItemImage{};
    });
    for (const auto& provider : {ek::NSItemProvider::forFile(dir / "report.txt"), image}) {
        LogCapture capture;
        EXPECT_FALSE(runWithMain(FileShareLoader::loadInlineShare(provider)));
        const auto logged = lines(capture, "Skiff", OSLogType::info);
        // Just the types line: being file-like is not reported as a missing inline share.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("share attachment types: [", 0), 0u) << logged[0];
    }
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(shareTmpNames().empty());
}

TEST_F(Conversions, LoadedItemsOnTheURLRoute) {
    // The file is never created, so a file URL has to pass through without a check that it exists.
    const std::string fileURL = ek::ItemURL::fileURL(dir / "kept.txt").absoluteString;
    struct Case {
        const char* name;
        ek::LoadedItem item;
        std::string file;
        std::string content;
        std::optional<std::string> unchanged;  // the URL given back as it was
    };
    // Unlike writeTextFile(), this route does write blank text. Bytes are read as a URL and then
    // treated like a URL item: a web address becomes a link file and a file address comes back as
    // it was. Empty data, images and rich text give no URL.
    const std::vector<Case> cases{
        {"blank text is written unchanged",
         std::string("  \n\t"),
         "60b56a4e225ea2c95aacfbb55e2e4133.txt",
         "  \n\t",
         {}},
        {"a file URL stays", ek::ItemURL{fileURL}, "", "", fileURL},
        {"a web URL becomes a link",
         ek::ItemURL{"https://example.com/a?b=1"},
         "eee8d34a0e190443cdd0a5a5528a2f38.url",
         linkContent("https://example.com/a?b=1"),
         {}},
        {"bytes of a web URL",
         bytes("https://example.com/a?b=1"),
         "eee8d34a0e190443cdd0a5a5528a2f38.url",
         linkContent("https://example.com/a?b=1"),
         {}},
        {"bytes of a file URL", bytes(fileURL), "", "", fileURL},
        {"no bytes", ek::ItemData{}, "", "", {}},
        {"an image", ek::ItemImage{}, "", "", {}},
        {"rich text", ek::AttributedText{"x"}, "", "", {}},
    };
    for (const auto& c : cases) {
        clearShareTmp();
        const auto url = FileShareLoader::fileURL(c.item);
        // A URL handed back as it was must leave no copy in the temporary directory, so both the
        // URL and the empty listing are checked.
        if (c.unchanged) {
            ASSERT_TRUE(url) << c.name;
            EXPECT_EQ(url->absoluteString(), *c.unchanged) << c.name;
            EXPECT_TRUE(shareTmpNames().empty()) << c.name;
        } else {
            expectOnlyFile(url, c.file, c.content, c.name);
        }
    }
}

TEST_F(Conversions, TextFilesAreNamedByTheirTextAndReplaced) {
    // Blank text is refused before anything touches the disk, which is why the directory still
    // does not exist afterwards.
    EXPECT_FALSE(FileShareLoader::writeTextFile(" \n\t "));
    EXPECT_TRUE(shareTmpNames().empty());
    // Made on first use, for our eyes only.
    ASSERT_FALSE(fs::exists(shareTmp()));
    ASSERT_TRUE(FileShareLoader::writeTextFile("abc"));
    // Exactly read, write and search for the owner; any bit for group or others fails the
    // comparison.
    EXPECT_EQ(fs::status(shareTmp()).permissions(), fs::perms::owner_all);

    // The name depends only on the text, so writing the same text again returns the same URL and
    // replaces the file instead of adding a second one.
    const auto first = FileShareLoader::writeTextFile("abc");
    const auto second = FileShareLoader::writeTextFile("abc");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // The flag picks only the extension, .txt for text and .url for a link; the stem comes from
    // the string alone.
    EXPECT_EQ(temporaryShareFileName(true, "abc"), "900150983cd24fb0d6963f7d28e17f72.txt");
    EXPECT_EQ(temporaryShareFileName(false, "abc"), "900150983cd24fb0d6963f7d28e17f72.url");
    expectOnlyFile(first, "900150983cd24fb0d6963f7d28e17f72.txt", "abc", "twice");

    // Multi-byte text: the digest is of its UTF-8 bytes, the file holds them without a BOM.
    clearShareTmp();
    expectOnlyFile(FileShareLoader::writeTextFile("Café ☕"), "8115b087c76fd3c4a8c7855eb86bdd1c.txt",
                   "Café ☕", "UTF-8");
}

TEST_F(Conversions, WritesFailWithoutAUsableTemporaryDirectory) {
    // A plain file where the directory should be.
    fs::create_directories(shareTmp().parent_path());
    bmtest::writeFile(shareTmp(), "in the way");
    // The two loader functions report the failed write as a missing URL, while the lower-level
    // writeTemporaryShareFile() throws. A caller of the latter has to handle the exception itself.
    EXPECT_FALSE(FileShareLoader::writeTextFile("abc"));
    EXPECT_FALSE(FileShareLoader::fileURL(ek::ItemURL{"https://example.com/"}));
    EXPECT_THROW(writeTemporaryShareFile(true, "abc"), std::exception);
    // Frees the path, so that later code can create the directory there again.
    fs::remove(shareTmp());
}

TEST_F(Conversions, WebShortcuts) {
    // Wraps a fragment in a property list, so that the cases differ only in their root object and
    // its value.
    auto plist = [](const std::string& inner) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">)" +
               inner + "</plist>\n";
    };
    struct Case {
        const char* fileName;
        std::string contents;
        std::string file;
        std::string content;
    };
    // A shortcut counts only when the extension is webloc in any letter case, the root is a
    // dictionary, and URL holds a string that is not blank after trimming. The last case has valid
    // contents but the extension .url, so the contents alone do not qualify a file.
    const std::vector<Case> cases{
        {"page.webloc",
         plist("<dict><key>URL</key><string>  https://example.net/shortcut\n</string></dict>"),
         "02a1f576f789042c7e0b3b342802298c.url", linkContent("https://example.net/shortcut")},
        {"PAGE.WEBLOC",
         plist("<dict><key>URL</key><string>https://example.net/shortcut</string></dict>"),
         "02a1f576f789042c7e0b3b342802298c.url", linkContent("https://example.net/shortcut")},
        {"blank.webloc", plist("<dict><key>URL</key><string> \n </string></dict>"), "", ""},
        {"array.webloc", plist("<array><string>https://example.net/</string></array>"), "", ""},
        {"number.webloc", plist("<dict><key>URL</key><integer>5</integer></dict>"), "", ""},
        {"garbage.webloc", "not a property list", "", ""},
        {"page.url",
         plist("<dict><key>URL</key><string>https://example.net/shortcut</string></dict>"), "", ""},
    };
    for (const auto& c : cases) {
        clearShareTmp();
        bmtest::writeFile(dir / c.fileName, c.contents);
        const auto url =
            FileShareLoader::internetShortcut(URL::fileURLWithPath((dir / c.fileName).string()));
        expectOnlyFile(url, c.file, c.content, c.fileName);
    }
    // A shortcut that cannot be read gives no URL instead of an exception.
    EXPECT_FALSE(
        FileShareLoader::internetShortcut(URL::fileURLWithPath((dir / "missing.webloc").string())));
    // The name ends in .webloc, but the URL is remote, and only local files are read.
    EXPECT_FALSE(
        FileShareLoader::internetShortcut(*URL::fromString("https://example.net/page.webloc")));
}

TEST_F(Conversions, ContentText) {
    struct Case {
        const char* name;
        ek::NSExtensionItem item;
        std::string line;
        std::string file;
        std::string content;
    };
    // The length is counted in characters: "Café ☕" has 6, although its UTF-8 form takes 9 bytes.
    // A missing text is logged as -1, which keeps it apart from an empty one. Blank text is
    // counted, 3 here, yet writes no file. The two attachments add to the logged number only;
    // neither becomes a file on this route.
    const std::vector<Case> cases{
        {"nothing", {}, "share item: 0 attachment(s), contentText -1 chars", "", ""},
        {"text with attachments",
         {std::vector{ek::NSItemProvider::forText("a"), ek::NSItemProvider::forText("b")},
          ek::AttributedText{"Café ☕"},
          {}},
         "share item: 2 attachment(s), contentText 6 chars",
         "8115b087c76fd3c4a8c7855eb86bdd1c.txt",
         "Café ☕"},
        {"blank text",
         {{}, ek::AttributedText{"   "}, {}},
         "share item: 0 attachment(s), contentText 3 chars",
         "",
         ""},
    };
    for (const auto& c : cases) {
        clearShareTmp();
        LogCapture capture;
        expectOnlyFile(FileShareLoader::contentTextFile(c.item), c.file, c.content, c.name);
        EXPECT_EQ(lines(capture, "Skiff", OSLogType::info), std::vector<std::string>{c.line})
            << c.name;
    }
}

TEST_F(Conversions, ImagesBecomePNG) {
    // The optional number before the extension is needed because two of the cases convert and may
    // well fall into the same second, where the later one gets a counter.
    const std::regex name(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}( \d+)?\.png)");
    // The eight bytes that open every PNG file.
    const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);
    struct Case {
        const char* name;
        ek::LoadedItem item;
        bool converts;
    };
    const auto jpeg = imagingtest::encodedImage(8, 4, {0, 0, 255, 255}, "jpeg");
    // JPEG bytes have to come out as PNG too, so they are encoded anew and not passed through. The
    // damaged object starts with a correct PNG signature but cannot be decoded, which shows that
    // the signature alone is not enough. A URL is not fetched, even when its path ends in .png.
    const std::vector<Case> cases{
        {"an image object", ek::ItemImage{imagingtest::encodedImage(8, 4, {0, 255, 0, 255}, "png")},
         true},
        {"bytes of a JPEG", ek::ItemData(jpeg.begin(), jpeg.end()), true},
        {"bytes of no picture", bytes("not a picture"), false},
        {"a damaged image object", ek::ItemImage{bytes("\x89PNG\r\n\x1a\nrest")}, false},
        {"text", std::string("abc"), false},
        {"a URL", ek::ItemURL{"https://example.com/a.png"}, false},
    };
    for (const auto& c : cases) {
        const auto png = FileShareLoader::pngData(c.item);
        // Fatal on a mismatch, so the checks below run only for a case that was meant to convert.
        ASSERT_EQ(png.has_value(), c.converts) << c.name;
        if (!png) continue;
        EXPECT_EQ(std::string(png->first.begin(), png->first.begin() + 8), pngSignature) << c.name;
        EXPECT_TRUE(std::regex_match(png->second, name)) << png->second;
    }
    EXPECT_TRUE(shareTmpNames().empty()) << "converting writes nothing";
}

TEST_F(Conversions, ImagesOfTheSameSecondGetTheirOwnNames) {
    // 2023-11-14 22:13:20 UTC: whatever the zone, the seconds stay 20.
    const auto moment = platform::foundation::Date::fromTimeIntervalSince1970(1700000000);
    const std::string first = FileShareLoader::imageFileName(moment);
    // Both days are allowed because the name uses local time: at UTC+2 the moment is 00:13:20 on
    // the 15th. Minutes stay open for zones whose offset is not a whole hour.
    const std::regex form(R"((2023-11-1[45] \d{2}\.\d{2}\.20)\.png)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first, match, form)) << first;
    // Copied out as a string, since the match only points into `first`.
    const std::string stem = match[1];

    // No file was written for the first name, so the loader itself has to remember the names it
    // has handed out.
    EXPECT_EQ(FileShareLoader::imageFileName(moment), stem + " 2.png");
    // A file already there keeps its name too.
    fs::create_directories(shareTmp());
    bmtest::writeFile(shareTmp() / (stem + " 3.png"), "earlier");
    // Name 2 was handed out and name 3 exists on disk, so the next free number is 4; both sources
    // have to be consulted.
    EXPECT_EQ(FileShareLoader::imageFileName(moment), stem + " 4.png");
    // rfind() with position 0 returns 0 only for a name that starts with the stem, so one second
    // later the stem must differ.
    EXPECT_NE(FileShareLoader::imageFileName(moment.addingTimeInterval(1)).rfind(stem, 0), 0u);
    EXPECT_EQ(bmtest::readFile(shareTmp() / (stem + " 3.png")), "earlier");
}

}  // namespace
