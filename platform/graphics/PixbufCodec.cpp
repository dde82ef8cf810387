// BMP, ICO/CUR and TIFF through gdk-pixbuf, one named loader per format so
// that no other loader (vector formats, scripts) is ever reached. The
// declared size is checked when the loader announces it, before the
// picture's memory is taken.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "platform/foundation/NSError.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/UIImage.h"

namespace {

struct SizeCheck {
    uint64_t budget = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    bool tooLarge = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width > 0 ? uint64_t(width) : 0;
    check->height = height > 0 ? uint64_t(height) : 0;
    if (!ImageFitsBudget(check->width, check->height, check->budget)) {
        check->tooLarge = true;
        // A size of zero tells the loader to stop before it allocates.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The BMP loader sets memory aside for the info header, the colour table and
// up to where the file header says the pixels start, from the sizes the file
// declares and before it has seen those bytes. A file whose parts would end
// past its own end is cut off or hostile, and must not make the loader take
// gigabytes: it is refused here.
uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool declaredPartsInside(const char* type, const uint8_t* bytes, std::size_t length) {
    if (std::strcmp(type, "bmp") != 0) return true;
    constexpr std::size_t kFileHeaderSize = 14;
    if (length < kFileHeaderSize + 4) return false;
    const uint64_t pixelsStart = littleEndian32(bytes + 10);
    const uint64_t infoHeaderSize = littleEndian32(bytes + kFileHeaderSize);
    const uint64_t infoHeaderEnd = kFileHeaderSize + infoHeaderSize;
    if (pixelsStart > length || infoHeaderEnd > length) return false;
    // Info headers of 40 bytes and more count the colours of their table (4 bytes each).
    constexpr std::size_t kColoursUsedAt = kFileHeaderSize + 32;
    if (infoHeaderSize < 40) return true;
    return infoHeaderEnd + 4 * uint64_t(littleEndian32(bytes + kColoursUsedAt)) <= length;
}

CGImageRef imageFromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const guchar* in = gdk_pixbuf_read_pixels(pixbuf);
    const int inStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guchar* p = in + std::size_t(y) * std::size_t(inStride);
        uint32_t* q = reinterpret_cast<uint32_t*>(out + std::size_t(y) * std::size_t(outStride));
        for (int x = 0; x < width; ++x, p += channels) {
            const uint32_t a = alpha ? p[3] : 255;
            const uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            q[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    CGImage::SourceFormat format;
    format.bitmapInfo = alpha ? kCGImageAlphaLast : kCGImageAlphaNone;
    return CGImage::createWithSurface(surface, format);
}

}  // namespace

std::optional<DecodedImage> DecodeWithPixbuf(const char* type, const uint8_t* bytes, std::size_t length,
                                             uint64_t budget, std::shared_ptr<NSError>* error) {
    if (!declaredPartsInside(type, bytes, length)) {
        if (error) *error = ImageError(UIImageErrorCorruptData, std::string(type) + ": the headers or pixels lie past the end");
        return std::nullopt;
    }
    GError* failure = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &failure);
    if (!loader) {
        if (error) *error = ImageError(UIImageErrorUnsupportedFormat, failure ? failure->message : type);
        if (failure) g_error_free(failure);
        return std::nullopt;
    }
    SizeCheck check;
    check.budget = budget;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    bool ok = gdk_pixbuf_loader_write(loader, bytes, length, &failure);
    if (failure) {
        g_error_free(failure);
        failure = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &failure) && ok;
    std::optional<DecodedImage> result;
    if (check.tooLarge) {
        if (error) *error = ImageTooLargeError(check.width, check.height);
    } else if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
        if (CGImageRef image = imageFromPixbuf(pixbuf)) {
            result = DecodedImage{};
            result->frames.push_back(std::move(image));
        } else if (error) {
            *error = ImageTooLargeError(uint64_t(gdk_pixbuf_get_width(pixbuf)), uint64_t(gdk_pixbuf_get_height(pixbuf)));
        }
    } else if (error) {
        *error = ImageError(UIImageErrorCorruptData,
                            std::string(type) + ": " + (failure ? failure->message : "unreadable data"));
    }
    if (failure) g_error_free(failure);
    g_object_unref(loader);
    return result;
}
