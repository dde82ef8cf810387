// GIF decoding through giflib, frame by frame, so that every frame's size is
// checked before anything is allocated for it. Frames are composed on a
// canvas of the logical screen size with the usual disposal rules.

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/NSError.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/UIImage.h"

namespace {

// An in-memory read cursor that giflib pulls bytes through.
struct Source {
    const uint8_t* bytes;
    std::size_t length;
    std::size_t offset;
};

int readFromSource(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t available = source->length - source->offset;
    // A read never goes past the end of the data, so a short count tells giflib the data ran out.
    // A negative count reads nothing.
    const std::size_t n = std::min<std::size_t>(available, count < 0 ? 0 : std::size_t(count));
    std::memcpy(buffer, source->bytes + source->offset, n);
    source->offset += n;
    return int(n);
}

// Closes the handle when the unique_ptr goes away. The close error code is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Values from the last graphic control extension. They apply to the next image only and are reset
// after it.
struct FrameControl {
    int disposal = 0;
    int delayCentiseconds = 0;
    int transparentIndex = -1;
};

// GifErrorString may return null for an unknown code.
std::shared_ptr<NSError> gifError(int code) {
    const char* text = GifErrorString(code);
    return ImageError(UIImageErrorCorruptData, std::string("GIF: ") + (text ? text : "unreadable data"));
}

// Canvas rows are copied one at a time because the surface stride may exceed width × 4. Pixels are
// 0xAARRGGBB words, the layout of Cairo's ARGB32. Returns null when Cairo cannot create the
// surface.
CGImageRef snapshot(const std::vector<uint32_t>& canvas, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + std::size_t(y) * std::size_t(stride), canvas.data() + std::size_t(y) * std::size_t(width),
                    std::size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    CGImage::SourceFormat format;
    format.colorSpaceModel = kCGColorSpaceModelIndexed;
    format.bitmapInfo = kCGImageAlphaLast;
    return CGImage::createWithSurface(surface, format);
}

}  // namespace

std::optional<DecodedImage> DecodeGIF(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                      std::shared_ptr<NSError>* error) {
    Source source{bytes, length, 0};
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readFromSource, &openError));
    if (!gif) {
        if (error) *error = gifError(openError);
        return std::nullopt;
    }
    const int width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        if (error) *error = ImageError(UIImageErrorCorruptData, "GIF: empty logical screen");
        return std::nullopt;
    }
    // The logical screen is checked before the canvas it sizes is allocated.
    if (!ImageFitsBudget(uint64_t(width), uint64_t(height), budget)) {
        if (error) *error = ImageTooLargeError(uint64_t(width), uint64_t(height));
        return std::nullopt;
    }
    const uint64_t canvasPixels = uint64_t(width) * uint64_t(height);
    // The canvas starts fully transparent.
    std::vector<uint32_t> canvas(canvasPixels, 0);
    std::vector<uint32_t> previous;
    std::vector<GifByteType> line;
    DecodedImage decoded;
    FrameControl control;
    uint64_t pixelsSoFar = 0;

    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            if (error) *error = gifError(gif->Error);
            return std::nullopt;
        }
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) {
                if (error) *error = gifError(gif->Error);
                return std::nullopt;
            }
            // Byte 0 is the block size. The packed byte 1 holds the disposal in bits 2–4 and the
            // transparency flag in bit 0, bytes 2–3 hold a little-endian delay, and byte 4 holds
            // the transparent index. For example, a packed byte of 0x09 means disposal 2 with
            // transparency.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
                control.disposal = (extension[1] >> 2) & 7;
                control.delayCentiseconds = extension[2] | extension[3] << 8;
                control.transparentIndex = (extension[1] & 1) ? extension[4] : -1;
            }
            // The remaining sub-blocks must be read so that the stream reaches the next record.
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR) {
                    if (error) *error = gifError(gif->Error);
                    return std::nullopt;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            if (error) *error = gifError(gif->Error);
            return std::nullopt;
        }
        const GifImageDesc& desc = gif->Image;
        // Every frame becomes a full canvas: the budget covers all of them together.
        pixelsSoFar += canvasPixels;
        if (desc.Width <= 0 || desc.Height <= 0 ||
            !ImageFitsBudget(uint64_t(desc.Width), uint64_t(desc.Height), budget) || pixelsSoFar > budget) {
            if (error) *error = ImageTooLargeError(uint64_t(desc.Width), uint64_t(desc.Height));
            return std::nullopt;
        }
        // A frame's own colour table takes precedence over the global one.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors || !colors->Colors) {
            if (error) *error = ImageError(UIImageErrorCorruptData, "GIF: frame without colours");
            return std::nullopt;
        }
        // For disposal 3, the canvas is saved before this frame draws, so it can be restored
        // afterwards.
        if (control.disposal == 3) previous = canvas;

        line.assign(std::size_t(desc.Width), 0);
        // The four interlace passes start at rows 0, 4, 2 and 1 and step by 8, 8, 4 and 2, in the
        // order the rows are stored.
        static const int interlacedStart[4] = {0, 4, 2, 1};
        static const int interlacedStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = desc.Interlace ? interlacedStart[pass] : 0;
            const int step = desc.Interlace ? interlacedStep[pass] : 1;
            for (int row = start; row < desc.Height; row += step) {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                    if (error) *error = gifError(gif->Error);
                    return std::nullopt;
                }
                // Every row is read, even one off the screen, so the decoder stays in step with
                // the data. Off-screen rows and columns are then skipped.
                const int y = desc.Top + row;
                if (y < 0 || y >= height) continue;
                for (int column = 0; column < desc.Width; ++column) {
                    const int x = desc.Left + column;
                    if (x < 0 || x >= width) continue;
                    const int index = line[std::size_t(column)];
                    // A transparent index, or one beyond the colour table, leaves the canvas pixel
                    // as earlier frames left it.
                    if (index == control.transparentIndex || index >= colors->ColorCount) continue;
                    const GifColorType& c = colors->Colors[index];
                    canvas[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                        0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
            }
        }
        // Each frame is a full copy of the composed canvas, not only the frame's own rectangle.
        CGImageRef frame = snapshot(canvas, width, height);
        if (!frame) {
            // A surface that cannot be made is reported as too large.
            if (error) *error = ImageTooLargeError(uint64_t(width), uint64_t(height));
            return std::nullopt;
        }
        decoded.frames.push_back(std::move(frame));
        // Delays under 2 centiseconds become 0.1 s. For example, 0 or 1 gives 0.1 s and 5 gives
        // 0.05 s.
        decoded.frameDurations.push_back(control.delayCentiseconds < 2 ? 0.1 : control.delayCentiseconds / 100.0);

        // Prepare the canvas for the next frame as this one asked.
        if (control.disposal == 2) {
            // Disposal 2 clears this frame's rectangle, clipped to the screen, back to
            // transparent.
            for (int row = 0; row < desc.Height; ++row) {
                const int y = desc.Top + row;
                if (y < 0 || y >= height) continue;
                for (int column = 0; column < desc.Width; ++column) {
                    const int x = desc.Left + column;
                    if (x >= 0 && x < width) canvas[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0;
                }
            }
        } else if (control.disposal == 3 && !previous.empty()) {
            // Swapping brings back the canvas saved before this frame. The drawn canvas left in
            // previous is overwritten at the next save.
            canvas.swap(previous);
        }
        // Control values never carry over to a later frame that has no extension of its own.
        control = FrameControl{};
    }
    // A stream that ends without any image record is an error, not an empty image.
    if (decoded.frames.empty()) {
        if (error) *error = ImageError(UIImageErrorCorruptData, "GIF: no frames");
        return std::nullopt;
    }
    return decoded;
}
