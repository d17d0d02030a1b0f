/*
 * Checks how UTType values are found and compared: lookups by identifier, MIME type and filename
 * extension, conformance between types, and guesses from files or bytes. Table-driven tests loop
 * over inputs with their expected results. The file tests write samples into a temporary directory
 * and pass the paths to forFile, while the in-memory test hands some of the same byte constants to
 * forData. Some expectations come from shared-mime-info and not from the class's own table, so
 * they depend on that database.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/extensionkit/UTType.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::extensionkit::UTType;

// Unwraps the lookup for the conformance table. An unknown identifier throws with its name in the
// message, so a mistyped row fails the test instead of dereferencing an empty optional.
UTType type(const std::string& identifier) {
    auto t = UTType::fromIdentifier(identifier);
    if (!t) throw std::runtime_error("no type " + identifier);
    return *t;
}

// One row asks whether `type` conforms to `to`. The relation is directed, so a pair and its
// reverse are separate rows.
struct ConformanceCase {
    const char* type;
    const char* to;
    bool conforms;
};

// Conformance includes the type itself and runs upward only: public.file-url conforms to
// public.url, but not the other way round. The false rows matter as much as the true ones, since
// they keep branches apart: public.folder conforms to public.directory and public.item but not to
// public.data, and public.rtf is public.text but not public.plain-text.
TEST(UTType, ConformanceTree) {
    const ConformanceCase cases[] = {
        {"public.url", "public.url", true},
        {"public.file-url", "public.url", true},
        {"public.url", "public.file-url", false},
        {"public.file-url", "public.data", true},
        {"public.file-url", "public.item", true},
        {"public.utf8-plain-text", "public.plain-text", true},
        {"public.utf8-plain-text", "public.text", true},
        {"public.plain-text", "public.utf8-plain-text", false},
        {"public.rtf", "public.text", true},
        {"public.rtf", "public.plain-text", false},
        {"com.apple.flat-rtfd", "public.text", false},
        {"com.apple.flat-rtfd", "public.data", true},
        {"com.apple.flat-rtfd", "public.content", true},
        {"com.apple.rtfd", "public.directory", true},
        {"public.html", "public.text", true},
        {"public.html", "public.plain-text", false},
        {"public.json", "public.text", true},
        {"public.png", "public.image", true},
        {"public.jpeg", "public.image", true},
        {"public.tiff", "public.image", true},
        {"com.compuserve.gif", "public.image", true},
        {"public.heic", "public.image", true},
        {"public.png", "public.content", true},
        {"public.png", "public.movie", false},
        {"public.mpeg-4", "public.movie", true},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"public.movie", "public.audio", false},
        {"public.mp3", "public.audio", true},
        {"public.mpeg-4-audio", "public.audio", true},
        {"public.mp3", "public.data", true},
        {"public.folder", "public.directory", true},
        {"public.folder", "public.item", true},
        {"public.folder", "public.data", false},
        {"com.apple.web-internet-location", "public.data", true},
        {"com.apple.web-internet-location", "public.url", false},
        {"com.adobe.pdf", "public.data", true},
        {"com.adobe.pdf", "public.text", false},
        {"public.zip-archive", "public.archive", true},
        {"public.item", "public.data", false},
        {"public.text", "public.content", true},
    };
    for (const auto& c : cases) {
        // A wrong answer is recorded and the loop goes on, so one run reports every failing pair.
        // An exception from type() ends the test at that row.
        EXPECT_EQ(type(c.type).conforms(type(c.to)), c.conforms) << c.type << " -> " << c.to;
    }
}

TEST(UTType, StaticMembersNameTheirIdentifiers) {
    // The table holds pointers, so the checks run on the static objects themselves and not on
    // copies.
    const std::pair<const UTType*, const char*> cases[] = {
        {&UTType::url, "public.url"},
        {&UTType::fileURL, "public.file-url"},
        {&UTType::plainText, "public.plain-text"},
        {&UTType::text, "public.text"},
        {&UTType::rtf, "public.rtf"},
        {&UTType::flatRTFD, "com.apple.flat-rtfd"},
        {&UTType::html, "public.html"},
        {&UTType::image, "public.image"},
        {&UTType::movie, "public.movie"},
        {&UTType::audio, "public.audio"},
        {&UTType::data, "public.data"},
        {&UTType::item, "public.item"},
        {&UTType::folder, "public.folder"},
        {&UTType::gif, "com.compuserve.gif"},
    };
    for (const auto& [t, id] : cases) {
        EXPECT_EQ(t->identifier(), id);
        EXPECT_TRUE(t->isDeclared());
    }
}

TEST(UTType, IdentifiersThatGiveNoType) {
    EXPECT_FALSE(UTType::fromIdentifier(""));
    EXPECT_FALSE(UTType::fromIdentifier("com.example.unknown"));
    // A dynamic identifier is "dyn.mime." followed by type, dot and subtype, as in
    // dyn.mime.text.x-csrc. These three have nothing after the prefix, no subtype, and a space in
    // the type.
    EXPECT_FALSE(UTType::fromIdentifier("dyn.mime."));
    EXPECT_FALSE(UTType::fromIdentifier("dyn.mime.nosubtype"));
    EXPECT_FALSE(UTType::fromIdentifier("dyn.mime.a b.c"));
    // Identifiers are case-insensitive; the type keeps its declared spelling.
    auto png = UTType::fromIdentifier("Public.PNG");
    // An empty result has to stop the test here, because the next line dereferences it.
    ASSERT_TRUE(png);
    EXPECT_EQ(png->identifier(), "public.png");
}

// More than one MIME type may lead to the same identifier: text/rtf and application/rtf both give
// public.rtf. The IMAGE/JPEG row requires that case does not matter.
TEST(UTType, MIMETypesMapToDeclaredTypesThroughAliases) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/png", "public.png"},
        {"IMAGE/JPEG", "public.jpeg"},
        {"application/pdf", "com.adobe.pdf"},
        {"application/x-pdf", "com.adobe.pdf"},  // an alias in shared-mime-info
        {"text/rtf", "public.rtf"},
        {"application/rtf", "public.rtf"},
        {"text/plain", "public.plain-text"},
        {"video/mp4", "public.mpeg-4"},
        {"inode/directory", "public.folder"},
        {"application/octet-stream", "public.data"},
    };
    for (const auto& [mime, id] : cases) {
        auto t = UTType::fromMIMEType(mime);
        ASSERT_TRUE(t) << mime;
        EXPECT_EQ(t->identifier(), id) << mime;
    }
    // Text without a slash and a type with an empty subtype give nothing, not even a dynamic type.
    EXPECT_FALSE(UTType::fromMIMEType("not a mime type"));
    EXPECT_FALSE(UTType::fromMIMEType("text/"));
}

// A well-formed MIME type with no declared counterpart still gives a type, and its MIME supertypes
// decide what it conforms to.
TEST(UTType, UndeclaredMIMETypesAreDynamicAndConformBySupertype) {
    auto c = UTType::fromMIMEType("text/x-csrc");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isDynamic());
    EXPECT_EQ(c->identifier(), "dyn.mime.text.x-csrc");
    EXPECT_TRUE(c->conforms(UTType::plainText));  // text/x-csrc is a subclass of text/plain
    EXPECT_TRUE(c->conforms(UTType::text));
    EXPECT_TRUE(c->conforms(UTType::data));
    EXPECT_FALSE(c->conforms(UTType::image));
    EXPECT_EQ(c->preferredMIMEType(), "text/x-csrc");

    // The identifier string alone must be enough to rebuild an equal type that still conforms to
    // public.plain-text.
    auto again = UTType::fromIdentifier(c->identifier());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *c);
    EXPECT_TRUE(again->conforms(UTType::plainText));

    // With no known supertype, the type still counts as public.data and public.item, but as
    // neither text nor a file URL.
    auto odd = UTType::fromMIMEType("application/x-bm-test-unknown");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->conforms(UTType::data));
    EXPECT_TRUE(odd->conforms(UTType::item));
    EXPECT_FALSE(odd->conforms(UTType::text));
    EXPECT_FALSE(odd->conforms(UTType::fileURL));

    // The subtype is made up, so the video/ part has to be enough to place the type under
    // public.movie.
    auto video = UTType::fromMIMEType("video/x-bm-test");
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->conforms(UTType::movie));
}

TEST(UTType, FilenameExtensions) {
    EXPECT_EQ(UTType::fromFilenameExtension("JPG")->identifier(), "public.jpeg");
    EXPECT_EQ(UTType::fromFilenameExtension("webloc")->identifier(),
              "com.apple.web-internet-location");
    EXPECT_EQ(UTType::fromFilenameExtension("mov")->identifier(), "com.apple.quicktime-movie");
    // Not in our table, but shared-mime-info knows it.
    auto c = UTType::fromFilenameExtension("c");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->conforms(UTType::plainText));
    // An empty extension, one with an inner dot and an unknown one give no type at all.
    EXPECT_FALSE(UTType::fromFilenameExtension(""));
    EXPECT_FALSE(UTType::fromFilenameExtension("tar.gz"));
    EXPECT_FALSE(UTType::fromFilenameExtension("zzqqxbmnothing"));

    // The preferred extension need not be the one used for a lookup: JPG finds public.jpeg, which
    // prefers "jpeg".
    const std::pair<const UTType*, const char*> preferred[] = {
        {&UTType::plainText, "txt"},  {&UTType::png, "png"},
        {&UTType::jpeg, "jpeg"},      {&UTType::rtf, "rtf"},
        {&UTType::html, "html"},      {&UTType::pdf, "pdf"},
        {&UTType::mpeg4Movie, "mp4"}, {&UTType::internetLocation, "webloc"},
    };
    for (const auto& [t, ext] : preferred)
        EXPECT_EQ(t->preferredFilenameExtension(), ext);
    // A type may have no preferred extension. The dynamic type for text/x-csrc has none either,
    // although looking up "c" does find a plain-text type.
    EXPECT_FALSE(UTType::url.preferredFilenameExtension());
    EXPECT_FALSE(UTType::fromMIMEType("text/x-csrc")->preferredFilenameExtension());
}

// The length is passed explicitly because the bytes contain NULs; without it the string would end
// at the first one.
const std::string kPNG1x1(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89"
    "\0\0\0\rIDATx\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d"
    "\0\0\0\0IEND\xae\x42\x60\x82",
    69);
const std::string kJPEGHead("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
// The literal is split after \x20 on purpose: a hex escape takes in all hex digits that follow, so
// the "f" of "ftyp" would become part of it.
const std::string kMP4Head(
    "\0\0\0\x20"
    "ftypisom\0\0\x02\0isomiso2avc1mp41",
    32);

TEST(UTType, GuessesRealFilesFromContentsAndName) {
    bmtest::TemporaryDirectory dir;
    struct Case {
        const char* name;
        std::string contents;
        const UTType* conformsTo;
        // Null where only conformance is checked, as for README, whose exact type is left open.
        const char* identifier;  // when the exact type matters
    };
    // The same PNG and JPEG bytes appear with and without an extension, so contents alone must
    // settle the type. The opposite holds for empty.txt, which has no contents to go by, and
    // Example.webloc needs more than its XML text to get its narrow type.
    const Case cases[] = {
        {"picture.png", kPNG1x1, &UTType::png, "public.png"},
        {"no-extension-png", kPNG1x1, &UTType::png, "public.png"},
        {"photo.jpg", kJPEGHead + std::string(64, '\0'), &UTType::jpeg, "public.jpeg"},
        {"no-extension-jpeg", kJPEGHead + std::string(64, '\0'), &UTType::jpeg, "public.jpeg"},
        {"notes.txt", "hello there\n", &UTType::plainText, "public.plain-text"},
        {"README", "just some words in a file\n", &UTType::plainText, nullptr},
        {"paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", &UTType::pdf,
         "com.adobe.pdf"},
        {"no-extension-pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n", &UTType::pdf, "com.adobe.pdf"},
        {"clip.mp4", kMP4Head + std::string(64, '\0'), &UTType::movie, "public.mpeg-4"},
        {"page.html", "<!DOCTYPE html><html><body>x</body></html>", &UTType::html, "public.html"},
        {"doc.rtf", "{\\rtf1\\ansi hello}", &UTType::rtf, "public.rtf"},
        {"data.json", "{\"a\": 1}", &UTType::json, "public.json"},
        {"blob.bin", std::string("\x01\x02\x03\xfe\xff\x00\x10", 7), &UTType::data, nullptr},
        {"Example.webloc",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>URL</key>"
         "<string>https://example.com/</string></dict></plist>\n",
         &UTType::internetLocation, "com.apple.web-internet-location"},
        {"empty.txt", "", &UTType::plainText, "public.plain-text"},
    };
    for (const auto& c : cases) {
        // The samples stay in the directory after the loop, and the two checks below it read
        // blob.bin and notes.txt again.
        bmtest::writeFile(dir / c.name, c.contents);
        UTType t = UTType::forFile(dir / c.name);
        EXPECT_TRUE(t.conforms(*c.conformsTo)) << c.name << " guessed " << t.identifier();
        if (c.identifier != nullptr) {
            EXPECT_EQ(t.identifier(), c.identifier) << c.name;
        }
    }
    EXPECT_FALSE(UTType::forFile(dir / "blob.bin").conforms(UTType::text));
    EXPECT_FALSE(UTType::forFile(dir / "notes.txt").conforms(UTType::image));
}

TEST(UTType, GuessesFoldersVanishedFilesAndSpecialFiles) {
    bmtest::TemporaryDirectory dir;
    // The folder's name looks as if it had an extension, which must not influence the result.
    std::filesystem::create_directory(dir / "album.d");
    EXPECT_EQ(UTType::forFile(dir / "album.d"), UTType::folder);
    EXPECT_EQ(UTType::forFile(dir.path()), UTType::folder);
    // Gone: the name is all there is.
    EXPECT_EQ(UTType::forFile(dir / "gone.jpeg"), UTType::jpeg);
    // With neither a file nor an extension to go by, the guess falls back to something that is at
    // least public.data.
    EXPECT_TRUE(UTType::forFile(dir / "gone-without-extension").conforms(UTType::data));
    // A FIFO is never opened (that would block until a writer comes).
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    EXPECT_TRUE(UTType::forFile(dir / "pipe.txt").conforms(UTType::data));
    // An empty file without an extension offers no clue either, yet still has to count as data.
    bmtest::writeFile(dir / "empty", "");
    EXPECT_TRUE(UTType::forFile(dir / "empty").conforms(UTType::data));
}

// Bytes are judged without touching the disk. The optional second argument gives a filename, and
// empty input still yields a type that conforms to public.data.
TEST(UTType, GuessesBytesInMemory) {
    EXPECT_EQ(UTType::forData(kPNG1x1), UTType::png);
    EXPECT_EQ(UTType::forData(kJPEGHead + std::string(64, '\0')), UTType::jpeg);
    EXPECT_TRUE(UTType::forData("plain words", "x.txt").conforms(UTType::plainText));
    EXPECT_TRUE(UTType::forData("").conforms(UTType::data));
}

}  // namespace
