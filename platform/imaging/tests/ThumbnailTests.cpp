/*
 * Writes pictures into a temporary directory, asks for thumbnails that fit a box, and checks the
 * size and pixels of the RGBA bitmap that comes back. Input that cannot be rendered, or a box or
 * scale that makes no sense, must give an empty optional. The last test runs the callback and
 * coroutine variants on the same kind of file and checks which thread the callback runs on and
 * that a missing file is reported as no value.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/imaging/Thumbnail.h"
#include "platform/imaging/testing/ImageFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::imaging::Bitmap;
using platform::imaging::thumbnail;

// The box is multiplied by scale before fitting, and the expected size is in pixels of the
// resulting bitmap.
struct FitCase {
    const char* format;
    int width, height;
    double boxW, boxH, scale;
    int expectW, expectH;
};

// The smaller of the two ratios decides: 200 × 100 in a 60 × 60 box gives min(0.3, 0.6) = 0.3,
// hence 60 × 30. At scale 2 the box is 120 × 120, the factor 0.6 and the result 120 × 60. For 30 ×
// 20 the factor would be 2 and is held at 1. For 1000 × 1 the height would be 0.06 and is raised
// to 1.
TEST(Thumbnail, FitsTheBoxKeepingAspectRatio) {
    bmtest::TemporaryDirectory dir;
    const FitCase cases[] = {
        {"png", 200, 100, 60, 60, 1.0, 60, 30},
        {"png", 100, 300, 60, 60, 1.0, 20, 60},
        {"png", 600, 600, 60, 60, 1.0, 60, 60},
        {"png", 200, 100, 60, 60, 2.0, 120, 60},
        {"jpeg", 640, 480, 60, 60, 1.0, 60, 45},
        {"tiff", 90, 300, 60, 60, 1.0, 18, 60},
        {"bmp", 120, 60, 60, 60, 1.0, 60, 30},
        {"png", 30, 20, 60, 60, 1.0, 30, 20},  // never enlarged
        {"png", 1000, 1, 60, 60, 1.0, 60, 1},  // at least one pixel
    };
    for (const auto& c : cases) {
        // The two 200 × 100 PNG cases share a file name, which is harmless because they also share
        // their contents.
        auto path =
            dir / (std::to_string(c.width) + "x" + std::to_string(c.height) + "." + c.format);
        imagingtest::writeImage(path, c.width, c.height, {200, 30, 40, 255}, c.format);
        auto bitmap = thumbnail(path, c.boxW, c.boxH, c.scale);
        ASSERT_TRUE(bitmap) << path;
        EXPECT_EQ(bitmap->width, c.expectW) << path;
        EXPECT_EQ(bitmap->height, c.expectH) << path;
        // Four bytes a pixel with no padding at the end of rows.
        ASSERT_EQ(bitmap->rgba.size(), std::size_t(c.expectW) * c.expectH * 4);
    }
}

TEST(Thumbnail, RendersVectorPictures) {
    bmtest::TemporaryDirectory dir;
    bmtest::writeFile(dir / "shape.svg",
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\">"
                      "<rect width=\"300\" height=\"100\" fill=\"#00ff00\"/></svg>\n");
    auto bitmap = thumbnail(dir / "shape.svg", 60, 60, 1.0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 60);
    EXPECT_EQ(bitmap->height, 20);
    // The centre of the 60 × 20 result is away from the edges, where blending could weaken the
    // green.
    EXPECT_GT(bitmap->pixel(30, 10)[1], 240);
}

TEST(Thumbnail, KeepsColoursAndAlpha) {
    bmtest::TemporaryDirectory dir;
    imagingtest::writeImage(dir / "half.png", 80, 80, {10, 200, 30, 128}, "png");
    auto bitmap = thumbnail(dir / "half.png", 60, 60, 1.0);
    ASSERT_TRUE(bitmap);
    // The colour must come back unpremultiplied: with alpha 128, premultiplied values would be
    // near 5, 100 and 15 instead of 10, 200 and 30.
    const auto* p = bitmap->pixel(bitmap->width / 2, bitmap->height / 2);
    EXPECT_NEAR(p[0], 10, 2);
    EXPECT_NEAR(p[1], 200, 2);
    EXPECT_NEAR(p[2], 30, 2);
    EXPECT_NEAR(p[3], 128, 2);

    imagingtest::writeImage(dir / "opaque.jpeg", 80, 80, {0, 0, 250, 255}, "jpeg");
    auto jpeg = thumbnail(dir / "opaque.jpeg", 60, 60, 1.0);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixel(0, 0)[3], 255);  // no alpha in the file: opaque
    // Lossy JPEG may shift the blue of 250 a little, so a lower bound is checked instead of the
    // exact value.
    EXPECT_GT(jpeg->pixel(0, 0)[2], 230);
}

TEST(Thumbnail, GivesNothingForWhatItCannotRender) {
    bmtest::TemporaryDirectory dir;
    bmtest::writeFile(dir / "notes.txt", "plain words, not a picture\n");
    bmtest::writeFile(dir / "empty.png", "");
    auto png = imagingtest::encodedImage(120, 120, {1, 2, 3, 255}, "png");
    imagingtest::writeBytes(dir / "truncated.png",
                            std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2));
    auto damaged = png;
    // Starting at byte 40 leaves the 8-byte signature and the 25-byte IHDR chunk intact, so the
    // size still reads correctly and the damage is met later in the file. XOR with a non-zero
    // value changes every byte it touches.
    for (std::size_t i = 40; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;
    imagingtest::writeBytes(dir / "damaged.png", damaged);
    // A correct signature followed by 4088 filler bytes, so recognising the format is not enough
    // to succeed.
    std::vector<std::uint8_t> signatureOnly = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    signatureOnly.resize(4096, 0xEE);
    imagingtest::writeBytes(dir / "garbage.png", signatureOnly);
    imagingtest::writeBytes(dir / "huge.png", imagingtest::pngHeaderClaiming(100000, 100000));
    std::filesystem::create_directory(dir / "folder.png");

    // A directory with a picture's extension and a path that was not created are refused in the
    // same way as bad contents.
    for (const char* name : {"notes.txt", "empty.png", "truncated.png", "damaged.png",
                             "garbage.png", "huge.png", "folder.png", "missing.png"}) {
        EXPECT_FALSE(thumbnail(dir / name, 60, 60, 1.0)) << name;
    }

    imagingtest::writeImage(dir / "fine.png", 10, 10, {1, 2, 3, 255}, "png");
    EXPECT_FALSE(thumbnail(dir / "fine.png", 0, 60, 1.0));
    EXPECT_FALSE(thumbnail(dir / "fine.png", 60, 60, -1.0));
    EXPECT_FALSE(thumbnail(dir / "fine.png", 60, 60, std::numeric_limits<double>::infinity()));
    // The same file works with a valid box and scale, which shows that the three refusals above
    // come from the arguments.
    EXPECT_TRUE(thumbnail(dir / "fine.png", 60, 60, 1.0));
}

TEST(Thumbnail, AsynchronousVariantsCompleteOnceOnAnotherThread) {
    bmtest::TemporaryDirectory dir;
    imagingtest::writeImage(dir / "a.png", 300, 150, {9, 9, 9, 255}, "png");

    std::promise<std::pair<std::optional<Bitmap>, std::thread::id>> done;
    platform::imaging::generateThumbnail(
        dir / "a.png", 60, 60, 1.0, [&](std::optional<Bitmap> bitmap) {
            // A second call would throw, because a promise takes one value. The thread id is
            // recorded here to be compared with the test's own.
            done.set_value({std::move(bitmap), std::this_thread::get_id()});
        });
    // Taking the future after the work has started is fine: the promise's shared state keeps a
    // value that was set earlier.
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [bitmap, thread] = future.get();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 60);
    EXPECT_NE(thread, std::this_thread::get_id());

    boost::asio::io_context context;
    // The coroutine reaches dir through this lambda object, so the lambda is kept in a named
    // variable that outlives the run.
    auto body = [&]() -> boost::asio::awaitable<std::pair<int, bool>> {
        auto good = co_await platform::imaging::thumbnailAsync(dir / "a.png", 60, 60, 1.0);
        auto bad = co_await platform::imaging::thumbnailAsync(dir / "none.png", 60, 60, 1.0);
        // Height -1 stands for a missing bitmap; 300 × 150 in the box should give 30.
        co_return std::pair{good ? good->height : -1, bad.has_value()};
    };
    // This queues the coroutine, and nothing in it runs until context.run() below.
    auto awaited = boost::asio::co_spawn(context, body(), boost::asio::use_future);
    context.run();  // returns once the coroutine is done: it resumes on this thread
    // A wait of zero seconds checks that the result was already there when run() returned.
    ASSERT_EQ(awaited.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(awaited.get(), (std::pair{30, false}));
}

}  // namespace
