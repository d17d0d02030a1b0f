/*
 * Reads PNG files into plain RGBA arrays and compares renderings with golden images on top of
 * that. Both paint and matchesSnapshot go through readPNG, so the rest of the code can count on
 * four bytes per pixel and rows without padding.
 */
#include "BMDesign/tests/ViewTestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace designtest {

namespace fs = std::filesystem;

Pixels readPNG(const fs::path& file) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
        // The message is copied before the error that owns it is freed.
        std::string reason = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error(file.string() + ": " + reason);
    }
    Pixels pixels;
    pixels.width = gdk_pixbuf_get_width(pixbuf);
    pixels.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows may carry padding, so the source must be stepped by the stride: five pixels of three
    // channels take 15 bytes but may occupy 16.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const guchar* p = data + y * stride + x * channels;
            unsigned char* q =
                pixels.rgba.data() + (static_cast<std::size_t>(y) * pixels.width + x) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            // An image without an alpha channel counts as fully opaque, which makes it comparable
            // with one that has alpha.
            q[3] = channels == 4 ? p[3] : 255;
        }
    }
    g_object_unref(pixbuf);
    return pixels;
}

Pixels paint(platform::ui::ViewHarness& inspector, const std::string& name) {
    // The process id keeps test programs that run at the same time from overwriting each other's
    // file.
    const fs::path file = fs::temp_directory_path() /
                          ("bmdesign-" + std::to_string(::getpid()) + "-" + name + ".png");
    inspector.writePNG(file);
    Pixels pixels = readPNG(file);
    fs::remove(file);
    return pixels;
}

::testing::AssertionResult matchesSnapshot(const fs::path& actual, const fs::path& golden,
                                           int tolerance, double budget) {
    const char* update = std::getenv("BM_UPDATE_SNAPSHOTS");
    // Only the exact value "1" switches to rewriting; nothing is compared then, and the result is
    // a success.
    if (update && std::string(update) == "1") {
        fs::create_directories(golden.parent_path());
        fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    if (!fs::exists(golden)) return ::testing::AssertionFailure() << "no golden image " << golden;
    const Pixels a = readPNG(actual);
    const Pixels g = readPNG(golden);
    const fs::path keep = fs::path(golden).replace_extension(".actual.png");
    // This must come before the pixel loop, which indexes the golden image by the size of the
    // actual one.
    if (a.width != g.width || a.height != g.height) {
        fs::copy_file(actual, keep, fs::copy_options::overwrite_existing);
        return ::testing::AssertionFailure()
               << golden.filename() << ": " << a.width << "x" << a.height << " against " << g.width
               << "x" << g.height << " (see " << keep << ")";
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        for (int c = 0; c < 4; ++c) {
            // A difference equal to the tolerance still passes: with 24, a channel that is off by
            // 25 counts. The break counts a pixel once however many channels differ.
            if (std::abs(int(a.rgba[i + c]) - int(g.rgba[i + c])) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    // The fraction is cut off: 240 by 240 pixels at 0.002 give 115.2, so 115 may differ.
    const std::size_t allowed = static_cast<std::size_t>(budget * a.width * a.height);
    if (differing > allowed) {
        fs::copy_file(actual, keep, fs::copy_options::overwrite_existing);
        return ::testing::AssertionFailure()
               << golden.filename() << ": " << differing << " pixels differ, at most " << allowed
               << " may (see " << keep << ")";
    }
    // Clears the picture a previous failed run may have left; removing a file that does not exist
    // is no error.
    fs::remove(keep);
    return ::testing::AssertionSuccess();
}

}  // namespace designtest
