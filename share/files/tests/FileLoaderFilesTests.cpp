// Share requests made of real providers and real files, through the whole loader.

#include <gtest/gtest.h>

#include <any>
#include <regex>

#include "platform/extensionkit/NSExtensionContext.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/imaging/testing/ImageFixtures.h"
#include "share/files/FileLoadError.h"
#include "share/files/FileLoaderImpl.h"
#include "share/files/FileUtilImpl.h"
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
using Providers = std::vector<std::shared_ptr<ek::NSItemProvider>>;

// Without a contentText the attributed text stays unset, which is not the same as an empty text.
std::shared_ptr<ek::NSExtensionItem> item(Providers attachments,
                                          std::optional<std::string> contentText = {}) {
    auto made = std::make_shared<ek::NSExtensionItem>();
    made->attachments = std::move(attachments);
    if (contentText) made->attributedContentText = ek::AttributedText{*contentText};
    return made;
}

// Leaves the attachments untouched, so the typed text is the only thing that could become a file.
std::shared_ptr<ek::NSExtensionItem> textOnly(std::optional<std::string> contentText) {
    auto made = std::make_shared<ek::NSExtensionItem>();
    if (contentText) made->attributedContentText = ek::AttributedText{*contentText};
    return made;
}

// The extra objects come before the items. Inputs are std::any, so a test can also pass objects
// that are no extension items.
std::shared_ptr<ek::NSExtensionContext> context(
    std::vector<std::shared_ptr<ek::NSExtensionItem>> items, std::vector<std::any> extra = {}) {
    std::vector<std::any> inputs(extra.begin(), extra.end());
    for (auto& i : items)
        inputs.emplace_back(std::move(i));
    return std::make_shared<ek::NSExtensionContext>(std::move(inputs));
}

// Registers one type with a ready payload. The two need not fit together, which the failure tests
// use to offer a string as "public.png".
std::shared_ptr<ek::NSItemProvider> providerOf(std::string type, ek::LoadedItem loaded) {
    auto provider = ek::NSItemProvider::make();
    provider->registerItem(std::move(type), std::move(loaded));
    return provider;
}

// The expected shortcut contents, spelled out here and not taken from the code under test, so that
// a change of the format makes the tests fail.
std::string link(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// The optional group takes the number given to a name already in use, as in " 2.png". Tests can't
// know the time of conversion, so they check the pattern only.
const std::regex imageName(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}( \d+)?\.png)");

// Runs the complete loader on real files. Sources live in `dir`, converted copies in the share
// directory, so a test can tell by the place whether a file was sent as it is or written anew.
class LoadingFiles : public testing::Test {
  protected:
    // The share directory does not belong to the fixture; files left by an earlier test would
    // upset the checks of its listing.
    void SetUp() override { clearShareTmp(); }

    // Makes the missing parent folders first, so that a name may contain subfolders.
    fs::path file(const std::string& name, const std::string& contents) {
        fs::create_directories((dir / name).parent_path());
        bmtest::writeFile(dir / name, contents);
        return dir / name;
    }
    // Gives the loaded files and the number of files expected, which is higher when attachments
    // were skipped or failed. Throws FileLoadError when nothing could be shared.
    std::pair<std::vector<SkiffFile>, int> load(std::shared_ptr<ek::NSExtensionContext> c) {
        return runWithMain(loader.loadFiles(std::move(c)));
    }
    // The error lines with the general tag.
    static std::vector<std::string> errors(const LogCapture& capture) {
        return lines(capture, "General", OSLogType::error);
    }

    bmtest::TemporaryDirectory dir{"bm-loading"};
    // The real FileUtilImpl is used, so names, sizes, kinds and thumbnails in the results come
    // from the files themselves.
    FileLoaderImpl loader{nullptr, std::make_shared<FileUtilImpl>()};
};

// Loads each kind of item alone and checks what is sent, where it lies and that no error is
// logged.
TEST_F(LoadingFiles, EachKindOfSharedItem) {
    const std::string webloc = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>URL</key><string>https://example.net/shortcut</string></dict></plist>
)";
    // Only the words after the font table are text, so "Rich text body" is what should reach the
    // file.
    const std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}\f0 Rich text body})";
    const auto png = imagingtest::encodedImage(6, 6, {10, 20, 30, 255}, "png");

    // The fields choose the checks. An empty sentName means an image named by time, a set
    // tmpContent means a file written to the share directory, and neither means that the source
    // file itself is sent.
    struct Case {
        const char* name;
        // A function, so that the source files and providers are made only when their row runs.
        std::function<std::shared_ptr<ek::NSItemProvider>()> provider;
        // The sent file's name; for files in the temporary directory also their content.
        std::string sentName;
        std::optional<std::string> tmpContent;
        // Left empty where the kind is not checked, as for the ".url" files.
        std::string typeDescription;
    };
    // Digest names stand for the extracted content: the rich text row has the digest of the plain
    // words, the web shortcut row that of the link inside, not of the source file's bytes.
    const std::vector<Case> cases{
        {"file", [&] { return ek::NSItemProvider::forFile(file("report.txt", "quarterly")); },
         "report.txt", std::nullopt, "plain text document"},
        {"link", [] { return ek::NSItemProvider::forURL({"https://example.com/a?b=1"}); },
         "eee8d34a0e190443cdd0a5a5528a2f38.url", link("https://example.com/a?b=1"), ""},
        {"text", [] { return ek::NSItemProvider::forText("Notes from the meeting"); },
         "6a8cfa806dfa89ea2fb9876f30679902.txt", "Notes from the meeting", "plain text document"},
        {"rich text",
         [&] { return providerOf("public.rtf", ek::ItemData(rtf.begin(), rtf.end())); },
         "b86fafec09a0762c37ab9bced84d4662.txt", "Rich text body", "plain text document"},
        {"web shortcut", [&] { return ek::NSItemProvider::forFile(file("Page.webloc", webloc)); },
         "02a1f576f789042c7e0b3b342802298c.url", link("https://example.net/shortcut"), ""},
        {"image object", [&] { return ek::NSItemProvider::forImage(png); }, "", std::nullopt,
         "PNG image"},
        {"image bytes",
         [&] { return providerOf("public.png", ek::ItemData(png.begin(), png.end())); }, "",
         std::nullopt, "PNG image"},
    };
    for (const auto& c : cases) {
        // Each row starts with an empty directory, since the listing below must hold this row's
        // file alone.
        clearShareTmp();
        LogCapture capture;
        const auto [files, expected] = load(context({item({c.provider()})}));
        // Has to stop the test on a mismatch, because files[0] is read below.
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(expected, 1) << c.name;
        // The streamed message is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(errors(capture).empty()) << c.name << ": " << errors(capture).front();
        const SkiffFile& sent = files[0];
        if (!c.typeDescription.empty()) {
            EXPECT_EQ(sent.typeDescription, c.typeDescription) << c.name;
        }
        if (c.sentName.empty()) {
            // Images are named by the time of their conversion.
            EXPECT_TRUE(std::regex_match(sent.name, imageName)) << c.name << ": " << sent.name;
            EXPECT_EQ(shareTmpNames(), std::vector<std::string>{sent.name}) << c.name;
            EXPECT_EQ(fs::path(sent.url.path()), shareTmp() / sent.name) << c.name;
            // The fallback is a named symbol; a bitmap shows that the written PNG could really be
            // rendered.
            EXPECT_NE(sent.thumbnail.bitmapImage(), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(sent.name, c.sentName) << c.name;
        if (c.tmpContent) {
            EXPECT_EQ(shareTmpNames(), std::vector<std::string>{c.sentName}) << c.name;
            EXPECT_EQ(fs::path(sent.url.path()), shareTmp() / c.sentName) << c.name;
            EXPECT_EQ(bmtest::readFile(shareTmp() / c.sentName), *c.tmpContent) << c.name;
        } else {
            // A shared file is sent from where it lies, and no copy may appear in the share
            // directory.
            EXPECT_EQ(sent.url, URL::fileURLWithPath((dir / c.sentName).string())) << c.name;
            EXPECT_TRUE(shareTmpNames().empty()) << c.name;
        }
    }
}

// The folder sits between two files to show that skipping it neither ends the load nor changes the
// order of the rest.
TEST_F(LoadingFiles, FoldersAreSkippedButCounted) {
    fs::create_directories(dir / "album");
    LogCapture capture;
    const auto [files, expected] =
        load(context({item({ek::NSItemProvider::forFile(file("a.txt", "first")),
                            ek::NSItemProvider::forFile(dir / "album"),
                            ek::NSItemProvider::forFile(file("b.txt", "second!"))})}));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a.txt");
    // "first" has five characters, one byte each.
    EXPECT_EQ(files[0].sizeDescription, "5 bytes");
    EXPECT_EQ(files[0].description, "plain text document - 5 bytes");
    EXPECT_EQ(files[1].name, "b.txt");
    // Two files arrive but three attachments were offered, and the count follows the offer.
    EXPECT_EQ(expected, 3);
    EXPECT_TRUE(errors(capture).empty());
}

// Each way to end up with no file must give the same error, and the log must tell the cases apart.
TEST_F(LoadingFiles, NothingShareable) {
    fs::create_directories(dir / "album");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ek::NSExtensionContext>()> context;
        // Expected lines with the "General" tag at error level; skiffLines holds those with the
        // "Skiff" tag at info level. Both are compared whole, so an additional line fails the row
        // too.
        std::vector<std::string> errorLines;
        std::vector<std::string> skiffLines;
    };
    // A length of -1 stands for no content text at all. The folder row has no "no inline share"
    // line, because its file URL type makes loadInlineShare return right after logging the types.
    const std::vector<Case> cases{
        {"no items", [] { return context({}); }, {"Nothing shareable in 0 extension item(s)"}, {}},
        {"an item with nothing",
         [] { return context({textOnly(std::nullopt)}); },
         {"Nothing shareable in 1 extension item(s)"},
         {"share item: 0 attachment(s), contentText -1 chars"}},
        {"a folder alone",
         [&] { return context({item({ek::NSItemProvider::forFile(dir / "album")})}); },
         {"Nothing shareable in 1 extension item(s)"},
         {"share attachment types: [\"public.folder\", \"public.file-url\"]",
          "share item: 1 attachment(s), contentText -1 chars"}},
        {"objects that are no extension items",
         [] {
             // Neither a string nor an int is an extension item, so the error line counts 0 items
             // although two objects were passed.
             return context({}, {std::string("stray"), 42});
         },
         {"Nothing shareable in 0 extension item(s)"},
         {}},
        {"no context at all",
         [] { return nullptr; },
         {"Nothing shareable in 0 extension item(s)"},
         {}},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        try {
            load(c.context());
            // Reached only when load did not throw. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileLoadError& e) {
            // An exception of another type is not caught here and fails the test.
            EXPECT_EQ(e, FileLoadError(FileLoadError::Case::invalidFileCount)) << c.name;
            EXPECT_EQ(e.description(), "invalidFileCount");
        }
        EXPECT_EQ(errors(capture), c.errorLines) << c.name;
        EXPECT_EQ(lines(capture, "Skiff", OSLogType::info), c.skiffLines) << c.name;
        EXPECT_TRUE(shareTmpNames().empty()) << c.name;
    }
}

// Covers typed text alone, beside an attachment that converts, and beside one that does not.
TEST_F(LoadingFiles, ContentTextIsTheLastResort) {
    {  // two items with only their text: one file each
        const auto [files, expected] =
            load(context({textOnly("Notes from the meeting"), textOnly("second note")}));
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].name, "6a8cfa806dfa89ea2fb9876f30679902.txt");
        EXPECT_EQ(files[1].name, "4ca3750e3a63f113ad13e1390e94b3be.txt");
        EXPECT_EQ(bmtest::readFile(shareTmp() / files[1].name), "second note");
        EXPECT_EQ(expected, 2);
    }
    // The blocks share one test and so one SetUp; without this the listing below would still hold
    // the two files from above.
    clearShareTmp();
    {  // an attachment that converts: the typed-in text is not sent
        LogCapture capture;
        const auto [files, expected] =
            load(context({item({ek::NSItemProvider::forText("abc")}, "second note")}));
        ASSERT_EQ(files.size(), 1u);
        // The MD5 digest of "abc", so the file comes from the attachment and not from "second
        // note".
        EXPECT_EQ(files[0].name, "900150983cd24fb0d6963f7d28e17f72.txt");
        EXPECT_EQ(expected, 1);
        EXPECT_EQ(shareTmpNames(), std::vector<std::string>{files[0].name});
        // Only the types line appears. The "share item" line, seen where no attachment gave a
        // file, is missing here.
        EXPECT_EQ(lines(capture, "Skiff", OSLogType::info),
                  std::vector<std::string>{"share attachment types: [\"public.utf8-plain-text\"]"});
    }
    clearShareTmp();
    {  // an attachment that gives nothing: the text stands in, the attachment still counts
        fs::create_directories(dir / "album");
        const auto [files, expected] = load(context(
            {item({ek::NSItemProvider::forFile(dir / "album")}, "second note"), textOnly({})}));
        // The second item has neither attachment nor text and adds no file.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].name, "4ca3750e3a63f113ad13e1390e94b3be.txt");
        EXPECT_EQ(expected, 2);
    }
}

// Each provider fails at a different step of the loader, and each failure has its own log line.
TEST_F(LoadingFiles, AttachmentsThatFail) {
    // The type is neither a link, a text nor a file-like type, so the inline route has nothing to
    // try and the later loads find nothing either.
    auto unloadable = ek::NSItemProvider::make();
    unloadable->registerItem("com.example.private", ek::LoadedItem(std::string("secret")));
    // An image type keeps these two off the inline route. The first then yields empty bytes, the
    // second a string where an image was promised.
    auto noBytes = providerOf("public.png", ek::ItemData{});
    auto wrongKind = providerOf("public.png", std::string("hello"));
    struct Case {
        const char* name;
        std::shared_ptr<ek::NSItemProvider> provider;
        std::string line;
    };
    // The providers are made before the table because the expected lines contain the description
    // of the very same objects.
    const std::vector<Case> cases{
        {"loads neither as URL nor as image", unloadable,
         "Failed to load file for " + unloadable->description()},
        {"bytes that are no URL", noBytes,
         "Failed to generate represented url for " + noBytes->description()},
        {"neither image, bytes nor URL", wrongKind, "Failed to cast attachment type - is hello"},
    };
    for (const auto& c : cases) {
        clearShareTmp();
        LogCapture capture;
        // A good file after the failing attachment still arrives; the failure still counts.
        const auto [files, expected] =
            load(context({item({c.provider, ek::NSItemProvider::forText("abc")})}));
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].name, "900150983cd24fb0d6963f7d28e17f72.txt") << c.name;
        // One count for the failed attachment and one for the text.
        EXPECT_EQ(expected, 2) << c.name;
        // Exactly one line: the good attachment must not add an error of its own.
        EXPECT_EQ(errors(capture), std::vector<std::string>{c.line}) << c.name;
    }
}

// A plain file takes the place of the share directory, so the converted image has nowhere to go.
TEST_F(LoadingFiles, ImageThatCannotBeWritten) {
    // The parent may not exist yet, and the blocking file needs it.
    fs::create_directories(shareTmp().parent_path());
    bmtest::writeFile(shareTmp(), "in the way");
    LogCapture capture;
    EXPECT_THROW(load(context({item({ek::NSItemProvider::forImage(
                     imagingtest::encodedImage(4, 4, {1, 2, 3, 255}, "png"))})})),
                 FileLoadError);
    // The attachment's own failure is logged first, then the outcome of the whole load. The
    // parentheses around the vector keep its comma from splitting the macro's arguments.
    EXPECT_EQ(errors(capture),
              (std::vector<std::string>{"Failed to handle image data",
                                        "Nothing shareable in 1 extension item(s)"}));
    // Clears the way for later tests. The checks above are non-fatal, so this line is reached even
    // when one of them fails.
    fs::remove(shareTmp());
}

TEST_F(LoadingFiles, ImageFromTheFallbackLoad) {
    // Asked for a URL, this provider has none; asked for an image, it gives image bytes.
    const auto png = imagingtest::encodedImage(5, 5, {9, 9, 9, 255}, "png");
    // One provider serves both loads, so the two results have the same bytes and can differ only
    // in their names.
    auto provider = providerOf("public.png", ek::ItemData(png.begin(), png.end()));
    const auto first = load(context({item({provider})})).first;
    const auto second = load(context({item({provider})})).first;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(std::regex_match(first[0].name, imageName)) << first[0].name;
    // The second conversion never replaces the first, even within the same second.
    EXPECT_NE(first[0].name, second[0].name);
    // Both files are still there, so the first one was neither replaced nor removed by the second
    // load.
    EXPECT_EQ(shareTmpNames().size(), 2u);
    // The eight bytes that open every PNG file. The length is given explicitly, and the hex escape
    // ends before "P", which is no hex digit.
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ(bmtest::readFile(shareTmp() / first[0].name).substr(0, 8), signature);
}

}  // namespace
