// PNG decoding and encoding through libpng's simplified interface, which
// reports errors by return value (no longjmp through our frames).

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/foundation/NSError.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/UIImage.h"

namespace {

// Converts straight alpha to the premultiplied form that cairo's ARGB32 stores. Adding 127 rounds
// to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
void premultiplyInPlace(unsigned char* data, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        unsigned char* p = data + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            // Opaque pixels are skipped, since multiplying by 255/255 leaves them unchanged.
            if (a == 255) continue;
            p[0] = static_cast<unsigned char>((p[0] * a + 127) / 255);
            p[1] = static_cast<unsigned char>((p[1] * a + 127) / 255);
            p[2] = static_cast<unsigned char>((p[2] * a + 127) / 255);
        }
    }
}

}  // namespace

std::optional<DecodedImage> DecodePNG(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                      std::shared_ptr<NSError>* error) {
    png_image image;
    // The simplified API needs a zeroed struct with its version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        if (error) *error = ImageError(UIImageErrorCorruptData, std::string("PNG: ") + image.message);
        return std::nullopt;
    }
    const uint64_t width = image.width, height = image.height;
    // The size from the header is checked before any pixel memory is taken.
    if (!ImageFitsBudget(width, height, budget)) {
        png_image_free(&image);
        if (error) *error = ImageTooLargeError(width, height);
        return std::nullopt;
    }
    const png_uint_32 sourceFormat = image.format;
    const bool hasAlpha = (sourceFormat & PNG_FORMAT_FLAG_ALPHA) != 0;
    // BGRA byte order matches cairo's native 32-bit pixels on little-endian hosts, so libpng can
    // write straight into the surface.
    image.format = PNG_FORMAT_BGRA;

    // Images without alpha get RGB24, in which cairo ignores the fourth byte.
    cairo_surface_t* surface = cairo_image_surface_create(hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                          int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        png_image_free(&image);
        if (error) *error = ImageTooLargeError(width, height);
        return std::nullopt;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows go directly into cairo's buffer at cairo's stride, so no intermediate copy is made.
    if (!png_image_finish_read(&image, nullptr, data, stride, nullptr)) {
        cairo_surface_destroy(surface);
        if (error) *error = ImageError(UIImageErrorCorruptData, std::string("PNG: ") + image.message);
        return std::nullopt;
    }
    if (hasAlpha) premultiplyInPlace(data, int(width), int(height), stride);
    // Required after writing surface memory directly, so cairo drops any cached view of it.
    cairo_surface_mark_dirty(surface);

    CGImage::SourceFormat format;
    // These describe the source file, not the 8-bit surface: a linear (16-bit) PNG still decodes
    // to 8 bits per channel.
    format.bitsPerComponent = (sourceFormat & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
    format.colorSpaceModel = (sourceFormat & PNG_FORMAT_FLAG_COLORMAP) ? kCGColorSpaceModelIndexed
                             : (sourceFormat & PNG_FORMAT_FLAG_COLOR)  ? kCGColorSpaceModelRGB
                                                                       : kCGColorSpaceModelMonochrome;
    format.bitmapInfo = hasAlpha ? kCGImageAlphaLast : kCGImageAlphaNone;
    auto cgImage = CGImage::createWithSurface(surface, format);
    if (!cgImage) {
        if (error) *error = ImageTooLargeError(width, height);
        return std::nullopt;
    }
    DecodedImage decoded;
    decoded.frames.push_back(std::move(cgImage));
    return decoded;
}

std::optional<NSData> EncodePNG(const CGImage& cgImage) {
    const int width = int(cgImage.width()), height = int(cgImage.height());
    const bool opaque = cgImage.isOpaque();
    // Output rows have no padding: 3 bytes per pixel when opaque, 4 otherwise. For example, a
    // width of 100 gives 300 or 400 bytes.
    const std::size_t rowBytes = std::size_t(width) * (opaque ? 3 : 4);
    std::vector<unsigned char> pixels(rowBytes * std::size_t(height));
    const unsigned char* source = cairo_image_surface_get_data(cgImage.cairoSurface());
    const std::size_t stride = cgImage.bytesPerRow();
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source + std::size_t(y) * stride;
        unsigned char* out = pixels.data() + std::size_t(y) * rowBytes;
        // Each source pixel takes 4 bytes in B, G, R, A order, which is why red is read from
        // in[2].
        for (int x = 0; x < width; ++x, in += 4) {
            const unsigned a = opaque ? 255 : in[3];
            auto channel = [&](unsigned c) -> unsigned char {
                if (a == 255) return static_cast<unsigned char>(c);
                if (a == 0) return 0;
                // Undoes premultiplication with rounding and caps the result at 255. For example,
                // colour 100 at alpha 128 gives (25500 + 64) / 128 = 199. A fully transparent
                // pixel gets colour 0.
                return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a));
            };
            *out++ = channel(in[2]);
            *out++ = channel(in[1]);
            *out++ = channel(in[0]);
            if (!opaque) *out++ = static_cast<unsigned char>(a);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    // RGB or RGBA must match the row layout built above.
    image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // Screenshots and cached pictures are written while the user waits: a
    // third larger file is the better trade for a sixth of the time.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // One pass into a buffer that always suffices: asking the library for the
    // size first would compress the image twice. Pages past the written bytes
    // are never touched, so the bound costs address space, not memory.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    // The stride passed is the packed row size. On success, size is updated to the number of bytes
    // actually written.
    if (!png_image_write_to_memory(&image, buffer.get(), &size, 0, pixels.data(), png_int_32(rowBytes), nullptr))
        return std::nullopt;
    // Only the written bytes are copied out of the oversized buffer.
    NSData data(buffer.get(), size);
    return data;
}
