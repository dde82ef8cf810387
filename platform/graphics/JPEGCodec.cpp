// JPEG decoding and encoding through libjpeg(-turbo). Its errors arrive
// through a longjmp back into the function that called setjmp; that function
// keeps only plain values in its frame so nothing is skipped on the way out.

#include <cairo.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/foundation/NSError.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/UIImage.h"

namespace {

// Error manager handed to libjpeg as info->err. manager must stay the first member, because
// exitWithError and emitMessage cast the jpeg_error_mgr pointer back to this struct. jump is the
// setjmp target, message receives the formatted error text, and endedEarly records a truncated
// stream.
struct ErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;
};

// Replaces libjpeg's error_exit. It formats the error into message, then jumps back to the setjmp
// in decode or encode, which release libjpeg's state and return false. It must never return,
// because libjpeg does not expect error_exit to return.
[[noreturn]] void exitWithError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are not fatal, except that the data ended before the image did:
// libjpeg would fill the rest with grey and call it a success.
void emitMessage(j_common_ptr info, int level) {
    // A negative level is a warning. Every other message, trace output included, is ignored here.
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
}

// Reads two bytes in the Exif block's byte order. The callers first check that both bytes lie
// inside the block.
uint16_t read16(const uint8_t* p, bool little) {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

// Four-byte counterpart of read16. The top byte is widened to uint32_t before the 24-bit shift, so
// a byte of 0x80 or more does not shift into an int's sign bit.
uint32_t read32(const uint8_t* p, bool little) {
    return little ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                  : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The orientation tag (0x0112) of an APP1 Exif block; 1 when absent or malformed.
int exifOrientation(const uint8_t* data, std::size_t length) {
    // Needs at least 14 bytes: the six-byte Exif signature plus the eight-byte TIFF header holding
    // the byte order, the magic number and the first IFD offset.
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    // Offsets inside the block count from the TIFF header, not from the start of the marker data.
    const uint8_t* tiff = data + 6;
    const std::size_t size = length - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return 1;
    // Offset of the first IFD, relative to tiff. The offset and its two-byte entry count must both
    // fit inside the block.
    const uint32_t ifd = read32(tiff + 4, little);
    if (ifd > size || size - ifd < 2) return 1;
    const uint16_t count = read16(tiff + ifd, little);
    // Each IFD entry is 12 bytes: tag, type, count, then a four-byte value field whose first two
    // bytes hold a SHORT such as the orientation. Example: with ifd 8, entry 0 starts at 10 and
    // its value sits at tiff + 18.
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        // An entry that runs past the block ends the search with the default, instead of reading
        // out of bounds.
        if (entry + 12 > size) return 1;
        if (read16(tiff + entry, little) == 0x0112) {
            const int value = read16(tiff + entry + 8, little);
            // A value outside 1 to 8 is not a valid orientation and falls back to 1.
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Everything decode hands back, kept as plain fields in the caller's frame so they survive the
// longjmp. DecodeJPEG owns surface and destroys it on failure. tooLarge picks the size error over
// the corrupt-data error.
struct DecodeResult {
    cairo_surface_t* surface;
    uint64_t width;
    uint64_t height;
    bool tooLarge;
    bool cmyk;
    int orientation;
    char message[JMSG_LENGTH_MAX];
};

// Runs the whole libjpeg session; true on success. Only plain data lives in
// this frame, so the longjmp from exitWithError skips no destructor.
bool decode(const uint8_t* bytes, std::size_t length, uint64_t budget, DecodeResult* result) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitWithError;
    errors.manager.emit_message = emitMessage;
    // volatile, so that the pointer stored after setjmp is still seen in the handler after a
    // longjmp. This lets an error in the middle of the image free the CMYK staging row.
    unsigned char* volatile row = nullptr;
    // A nonzero return means exitWithError jumped here. The handler copies libjpeg's message out,
    // then releases the decompressor and the row buffer. Any surface already created stays in
    // result for DecodeJPEG to destroy.
    if (setjmp(errors.jump)) {
        std::memcpy(result->message, errors.message, sizeof result->message);
        jpeg_destroy_decompress(&info);
        std::free(row);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    // Keeps APP1 markers, where Exif lives, up to the largest marker length, so the orientation
    // can be read once the header is parsed.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            result->orientation = exifOrientation(marker->data, marker->data_length);
            break;
        }
    result->width = info.image_width;
    result->height = info.image_height;
    // The budget is checked against the header's dimensions before any pixel memory is allocated.
    if (!ImageFitsBudget(result->width, result->height, budget)) {
        result->tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    // libjpeg is asked for CMYK output from both CMYK and YCCK files, and those pixels are
    // converted to BGRX by hand below. Every other colour space decodes straight into four bytes
    // per pixel that match the surface rows.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    result->cmyk = cmyk;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);

    result->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width),
                                                 int(info.output_height));
    // A Cairo failure to create the surface is reported as a too-large image rather than corrupt
    // data.
    if (cairo_surface_status(result->surface) != CAIRO_STATUS_SUCCESS) {
        result->tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int stride = cairo_image_surface_get_stride(result->surface);
    unsigned char* data = cairo_image_surface_get_data(result->surface);
    // CMYK scanlines go through a staging row of four bytes per pixel. All other output is written
    // directly into the surface row.
    if (cmyk) row = static_cast<unsigned char*>(std::malloc(std::size_t(info.output_width) * 4));
    // Files written with an Adobe marker store CMYK inverted.
    const bool inverted = info.saw_Adobe_marker;
    // output_scanline advances with each jpeg_read_scanlines call, so it also names the surface
    // row to fill.
    while (info.output_scanline < info.output_height) {
        unsigned char* target = data + std::size_t(info.output_scanline) * std::size_t(stride);
        JSAMPROW rows[1] = {cmyk ? row : target};
        jpeg_read_scanlines(&info, rows, 1);
        if (!cmyk) continue;
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            const unsigned char* in = row + x * 4;
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            // Without the Adobe inversion, c, m, y and k are flipped here so each one becomes an
            // amount of light. Each channel is then that light times k over 255, rounded. Example:
            // stored C 0, M 255, Y 255, K 0 gives c 255, m 0, y 0, k 255, so B 0, G 0, R 255,
            // which is red.
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Output bytes are B, G and R, followed by an unused byte set to 255.
            unsigned char* out = target + x * 4;
            out[0] = static_cast<unsigned char>((y * k + 127) / 255);
            out[1] = static_cast<unsigned char>((m * k + 127) / 255);
            out[2] = static_cast<unsigned char>((c * k + 127) / 255);
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    row = nullptr;
    // A truncated stream is only detected after finishing, because libjpeg reports it as a warning
    // and pads the missing rows. DecodeJPEG then destroys the surface.
    if (errors.endedEarly) {
        std::snprintf(result->message, sizeof result->message, "Premature end of JPEG file");
        return false;
    }
    return true;
}

}  // namespace

std::optional<DecodedImage> DecodeJPEG(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                       std::shared_ptr<NSError>* error) {
    DecodeResult result;
    // Zeroed, so surface starts null and tooLarge starts false on every early return. orientation
    // is set afterwards because 0 is not a valid Exif orientation.
    std::memset(&result, 0, sizeof result);
    result.orientation = 1;
    if (!decode(bytes, length, budget, &result)) {
        if (result.surface) cairo_surface_destroy(result.surface);
        if (error)
            *error = result.tooLarge ? ImageTooLargeError(result.width, result.height)
                                     : ImageError(UIImageErrorCorruptData, std::string("JPEG: ") + result.message);
        return std::nullopt;
    }
    // Tells Cairo that its pixel memory was written directly.
    cairo_surface_mark_dirty(result.surface);
    CGImage::SourceFormat format;
    format.bitsPerComponent = 8;
    // The colour model records what the file held, even though the surface pixels are already RGB.
    format.colorSpaceModel = result.cmyk ? kCGColorSpaceModelCMYK : kCGColorSpaceModelRGB;
    format.bitmapInfo = kCGImageAlphaNone;
    DecodedImage decoded;
    decoded.frames.push_back(CGImage::createWithSurface(result.surface, format));
    decoded.exifOrientation = result.orientation;
    return decoded;
}

namespace {

// Destination for jpeg_mem_dest. libjpeg allocates and grows buffer while compressing, and
// EncodeJPEG frees it.
struct EncodeState {
    unsigned char* buffer;
    unsigned long size;
};

bool encode(const CGImage& image, int quality, EncodeState* state) {
    jpeg_compress_struct info;
    ErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitWithError;
    // After an error, the compressor is destroyed and EncodeJPEG gets false.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &state->buffer, &state->size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    // Pixels are read straight from the Cairo surface at four bytes per pixel with the fourth byte
    // ignored, so any alpha is dropped.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned char* data = cairo_image_surface_get_data(image.cairoSurface());
    const std::size_t stride = image.bytesPerRow();
    // Rows are stepped by the image's bytesPerRow rather than width × 4, matching the surface's
    // row stride.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {data + std::size_t(info.next_scanline) * stride};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<NSData> EncodeJPEG(const CGImage& image, double quality) {
    // Quality is clamped to the range 0 to 1, then mapped to libjpeg's 0 to 100 scale with
    // rounding. Example: 0.9 becomes int(90.5) = 90, and 0.856 becomes 86.
    if (quality < 0) quality = 0;
    if (quality > 1) quality = 1;
    EncodeState state{nullptr, 0};
    const bool ok = encode(image, int(quality * 100 + 0.5), &state);
    std::optional<NSData> data;
    if (ok && state.buffer) data = NSData(state.buffer, state.size);
    // The libjpeg buffer is freed on every path, whether encoding succeeded or not.
    std::free(state.buffer);
    return data;
}
