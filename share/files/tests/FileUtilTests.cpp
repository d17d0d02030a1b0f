// File facts and thumbnails of real files.

#include <gtest/gtest.h>

#include "platform/imaging/testing/ImageFixtures.h"
#include "share/files/FileUtilImpl.h"
#include "share/files/tests/ShareFilesTestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::URL;
using platform::ui::Image;
using sharefilestest::runWithMain;

// Checks the sizes, type descriptions and thumbnails that FileUtilImpl reports for real files in a
// temporary directory. The two helpers write a file or a picture and return its file URL, while
// paths that were never written stand for missing files. Sizes are asked for directly; records and
// thumbnails are awaited through runWithMain(). Missing input is not an error here: it counts as
// zero bytes and still yields a record with a fallback type and symbol.
class FileFacts : public testing::Test {
  protected:
    URL file(const std::string& name, const std::string& contents) {
        bmtest::writeFile(dir / name, contents);
        return URL::fileURLWithPath((dir / name).string());
    }
    URL picture(const std::string& name, int width, int height) {
        imagingtest::writeImage(dir / name, width, height, {200, 30, 30, 255}, "png");
        return URL::fileURLWithPath((dir / name).string());
    }
    bmtest::TemporaryDirectory dir{"bm-file-facts"};
};

TEST_F(FileFacts, TotalSizeAddsWhatCanBeRead) {
    const URL five = file("five.txt", "12345");
    const URL seven = file("seven.bin", "1234567");
    const URL empty = file("empty", "");
    const URL missing = URL::fileURLWithPath((dir / "missing").string());
    const URL remote = *URL::fromString("https://example.com/five.txt");
    struct Case {
        const char* name;
        std::vector<URL> urls;
        std::uint64_t total;
    };
    // The missing file sits between two real ones, so 5 + 0 + 7 = 12 shows that it is skipped and
    // does not end the sum.
    const std::vector<Case> cases{
        {"nothing", {}, 0},
        {"one", {five}, 5},
        {"two", {five, seven}, 12},
        {"an empty file", {empty, seven}, 7},
        {"a missing file adds nothing", {five, missing, seven}, 12},
        {"a remote URL adds nothing", {remote, five}, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtilImpl::totalSize(c.urls), c.total) << c.name;
    }
}

TEST_F(FileFacts, FileThatVanishesLaterCountsAsZero) {
    const URL five = file("five.txt", "12345");
    EXPECT_EQ(FileUtilImpl::totalSize({five}), 5u);
    fs::remove(dir / "five.txt");
    // The same URL is asked again, so the size has to be read on each call and not remembered from
    // the first.
    EXPECT_EQ(FileUtilImpl::totalSize({five}), 0u);
}

TEST_F(FileFacts, RecordsOfRealFiles) {
    struct Case {
        const char* name;
        URL url;
        std::string typeDescription;
        std::string sizeDescription;
        bool bitmap;
    };
    // An empty file and a missing one both read "Zero KB"; only the type description tells them
    // apart.
    const std::vector<Case> cases{
        {"notes.txt", file("notes.txt", "Hello, world"), "plain text document", "12 bytes", false},
        {"empty.txt", file("empty.txt", ""), "plain text document", "Zero KB", false},
        {"photo.png", picture("photo.png", 120, 80), "PNG image", "", true},
        {"blob.zzq", file("blob.zzq", std::string("\x01\x02\x03\xff\xfe", 5)), "(Unknown Type)",
         "5 bytes", false},
        {"gone.txt", URL::fileURLWithPath((dir / "gone.txt").string()), "(Unknown Type)", "Zero KB",
         false},
    };
    FileUtilImpl util;
    for (const auto& c : cases) {
        const SkiffFile record = runWithMain(util.makeSkiffFile(c.url));
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.url, c.url) << c.name;
        EXPECT_EQ(record.typeDescription, c.typeDescription) << c.name;
        // The picture case leaves its size blank, because the encoded length depends on the PNG
        // encoder.
        if (!c.sizeDescription.empty()) {
            EXPECT_EQ(record.sizeDescription, c.sizeDescription) << c.name;
        }
        EXPECT_EQ(record.description, record.typeDescription + " - " + record.sizeDescription)
            << c.name;
        if (c.bitmap) {
            // Points into `record`, so it is valid only while the record lives.
            const Image::Bitmap* bitmap = record.thumbnail.bitmapImage();
            ASSERT_NE(bitmap, nullptr) << c.name << ": " << record.thumbnail.description();
            // Fitted into 60 × 60 points at scale 1 with the aspect ratio kept.
            EXPECT_EQ(bitmap->width, 60);
            EXPECT_EQ(bitmap->height, 40);
            EXPECT_EQ(bitmap->scale, 1.0);
            EXPECT_EQ(bitmap->orientation, Image::Orientation::up);
            EXPECT_EQ(bitmap->label, "");
            // The first byte is the red value of the picture's single fill colour, which scaling
            // leaves unchanged.
            EXPECT_EQ(bitmap->pixels->at(0), 200);
        } else {
            EXPECT_EQ(record.thumbnail, Image::systemName("doc")) << c.name;
        }
    }
}

TEST_F(FileFacts, ThumbnailHonoursTheSizeAsked) {
    const URL photo = picture("big.png", 300, 300);
    const Image image = runWithMain(FileUtilImpl::thumbnail(photo, 20, 30));
    ASSERT_NE(image.bitmapImage(), nullptr);
    // The tighter side limits a square: 300 × 300 fitted into 20 × 30 becomes 20 × 20, without
    // stretching to the height of 30.
    EXPECT_EQ(image.bitmapImage()->width, 20);
    EXPECT_EQ(image.bitmapImage()->height, 20);
    // A directory has no picture of its own, so it gets the same symbol as a plain document.
    const Image folder =
        runWithMain(FileUtilImpl::thumbnail(URL::fileURLWithPath(dir.path().string()), 60, 60));
    EXPECT_EQ(folder, Image::systemName("doc"));
}

}  // namespace
