/*
 * Wraps a Cairo image surface as an immutable image. The factory validates the surface and takes
 * ownership of it, and the constructor caches its size and opacity. Pixel reads and cropping work
 * directly on the surface's memory using its row stride. A surface passed to createWithSurface is
 * destroyed on failure or by the destructor, so the caller must not use it afterwards.
 */
#include "platform/graphics/CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

CGImage::CGImage(cairo_surface_t* surface, SourceFormat format) : surface_(surface), format_(format) {
    width_ = static_cast<std::size_t>(cairo_image_surface_get_width(surface_));
    height_ = static_cast<std::size_t>(cairo_image_surface_get_height(surface_));
    // RGB24 surfaces carry no alpha, so they are marked opaque and pixelAt ignores their top byte.
    opaque_ = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24;
}

CGImage::~CGImage() { cairo_surface_destroy(surface_); }

std::shared_ptr<CGImage> CGImage::createWithSurface(cairo_surface_t* surface, SourceFormat format) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Flushes pending Cairo drawing so later direct reads of the data see it.
    cairo_surface_flush(surface);
    return std::make_shared<CGImage>(surface, format);
}

std::size_t CGImage::bytesPerRow() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
}

CGImage::Pixel CGImage::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_) return {};
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * bytesPerRow();
    uint32_t value;
    std::memcpy(&value, row + x * 4, 4);
    Pixel p;
    // Cairo's 32-bit pixels, read as a native-endian word, hold alpha in the top byte with red,
    // green and blue below it.
    p.alpha = opaque_ ? 255 : static_cast<uint8_t>(value >> 24);
    const uint8_t r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
    if (p.alpha == 0) return p;
    if (p.alpha == 255) {
        p.red = r;
        p.green = g;
        p.blue = b;
        return p;
    }
    auto unpremultiply = [&](uint8_t c) {
        // Rounded division undoes premultiplication: red 64 at alpha 128 gives (16320 + 64) / 128
        // = 128; the min caps channels that exceed alpha.
        return static_cast<uint8_t>(std::min(255, (c * 255 + p.alpha / 2) / p.alpha));
    };
    p.red = unpremultiply(r);
    p.green = unpremultiply(g);
    p.blue = unpremultiply(b);
    return p;
}

std::shared_ptr<CGImage> CGImage::createWithImageInRect(CGRect rect) const {
    // Example: (-2.5, 3.2, 10, 4) in an 8 by 8 image becomes (-3, 3, 11, 5) after rounding
    // outwards and (0, 3, 8, 5) after clipping.
    rect = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, double(width_), double(height_)));
    if (CGRectIsEmpty(rect)) return nullptr;
    const int x = static_cast<int>(rect.origin.x), y = static_cast<int>(rect.origin.y);
    const int w = static_cast<int>(rect.size.width), h = static_cast<int>(rect.size.height);
    cairo_surface_t* copy = cairo_image_surface_create(cairo_image_surface_get_format(surface_), w, h);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    const std::size_t sourceStride = bytesPerRow();
    const int copyStride = cairo_image_surface_get_stride(copy);
    const unsigned char* source = cairo_image_surface_get_data(surface_);
    unsigned char* target = cairo_image_surface_get_data(copy);
    for (int row = 0; row < h; ++row)
        std::memcpy(target + row * copyStride, source + (y + row) * sourceStride + x * 4, std::size_t(w) * 4);
    cairo_surface_mark_dirty(copy);
    return createWithSurface(copy, format_);
}
