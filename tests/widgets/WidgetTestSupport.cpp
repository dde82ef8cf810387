/*
 * Test helpers that point the main bundle at the widget art folder, read one pixel of a rendered
 * image back as straight-alpha RGBA, compare it with a colour, keep one screenshot folder per
 * process, and print geometry in failures. Pixel reads go straight to the image's cairo surface
 * memory, so they see what was drawn once the surface is flushed.
 */
#include "tests/widgets/WidgetTestSupport.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"

// The variable is set before the reset so the next main-bundle lookup reads the new folder; the
// last argument 1 overwrites any earlier value.
void useWidgetArtBundle() {
    ::setenv("QUINDARA_BUNDLE", WIDGET_ART_RESOURCES, 1);
    NSBundle::resetMainBundleForTesting();
}

uint32_t pixelRGBA(const UIImage& image, int x, int y) {
    cairo_surface_t* surface = image.CGImage()->cairoSurface();
    // Flushing makes pending drawing reach memory before the raw bytes are read.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Each pixel is one native-endian 32-bit word with alpha in the top byte; rows are found
    // through the stride, which can be wider than width times 4.
    const uint32_t argb =
        *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
    const uint32_t alpha = argb >> 24;
    auto channel = [&](int shift) -> uint32_t {
        const uint32_t value = (argb >> shift) & 0xFF;
        // Undoes premultiplication with rounding: alpha 128 and stored 64 give (16320 + 64) / 128
        // = 128; a fully transparent pixel gives 0, and the clamp caps values above alpha.
        return alpha == 0 ? 0 : std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
    };
    // Repacks as 0xRRGGBBAA, the form pixelNear compares against.
    return channel(16) << 24 | channel(8) << 16 | channel(0) << 8 | alpha;
}

bool pixelNear(const UIImage& image, int x, int y, uint32_t rgba, int tolerance) {
    const uint32_t actual = pixelRGBA(image, x, y);
    // Each of the four bytes is compared on its own, so one channel past the tolerance fails the
    // whole pixel.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), b = int((rgba >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

std::string screenshotFolder() {
    // The static is initialised once, so the folder is created on the first call and every later
    // call returns the same path.
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "widgets-screenshots").string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

void PrintTo(const CGPoint& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }
void PrintTo(const CGSize& size, std::ostream* out) { *out << "(" << size.width << " x " << size.height << ")"; }
void PrintTo(const CGRect& rect, std::ostream* out) {
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height << ")";
}
