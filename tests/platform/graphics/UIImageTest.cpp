/*
 * Builds encoded pictures in memory and checks what UIImage::imageWithData makes of them: size,
 * pixels, orientation, animation frames, error codes and the configurable pixel budget. The
 * sources are two PNG constants, JPEGs written with libjpeg, a two-frame GIF written with giflib,
 * a hand-assembled BMP and a bitmap drawn with CGContext. Further tests round-trip images through
 * the PNG and JPEG encoders, load @2x files and bundle images by name, and draw resizable images.
 * Some tests change process-wide state: the static maximum pixel count, the QUINDARA_BUNDLE
 * environment variable with the main bundle, and the main screen scale. Each of those tests puts
 * that state back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSError.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A 4 × 3 RGBA picture: red, green, blue, transparent / white, black,
// half-transparent red, grey / three rows of (10, 20, 30).
constexpr unsigned char kSmallPNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae,
    0xc6, 0x00, 0x00, 0x00, 0x22, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x0c, 0x19, 0xfe, 0x03, 0x31, 0x03, 0x88, 0x02, 0x33, 0x40, 0x44, 0x03, 0x10, 0xfc, 0x67,
    0xe0, 0x12, 0x91, 0xfb, 0x8f, 0x8c, 0x01, 0x16, 0x8a, 0x13, 0xe0, 0x51, 0x62, 0x75, 0x5a, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
// A header declaring 100000 × 100000 pixels over a few bytes of data.
constexpr unsigned char kHugePNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa8, 0x52, 0x0b,
    0xc8, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x80, 0x01, 0x00,
    0x00, 0x0a, 0x00, 0x01, 0x7f, 0x80, 0x74, 0x5e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82,
};

// Wraps a raw array in NSData. Callers pass sizeof for the whole constant, or a smaller length
// such as 60 to make a truncated file.
NSData bytes(const unsigned char* data, std::size_t length) { return NSData(data, length); }

// Expected channel values on the 0–255 scale, held as ints so EXPECT_NEAR can compare them with
// the pixel fields.
struct Colour {
    int r, g, b, a;
};

// Reads one pixel through CGImage::pixelAt and compares every channel, alpha included, within the
// tolerance. The default of 0 demands an exact match, and lossy JPEG checks pass 12 or 16.
void expectPixel(const CGImage& image, int x, int y, Colour expected, int tolerance = 0) {
    const CGImage::Pixel p = image.pixelAt(std::size_t(x), std::size_t(y));
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR(p.red, expected.r, tolerance);
    EXPECT_NEAR(p.green, expected.g, tolerance);
    EXPECT_NEAR(p.blue, expected.b, tolerance);
    EXPECT_NEAR(p.alpha, expected.a, tolerance);
}

// Encodes a JPEG with libjpeg itself, so the decoder is tested against an
// independent writer. components: 1 grey, 3 RGB, 4 CMYK (stored inverted,
// as files with an Adobe marker are).
NSData writeJPEG(int width, int height, int components, const std::vector<unsigned char>& pixels,
                 int exifOrientation = 0) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // jpeg_std_error installs libjpeg's default error manager, so an encoding error here ends the
    // process instead of returning.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest makes libjpeg allocate and grow the output buffer itself. After
    // jpeg_finish_compress, buffer and size describe the finished file, and the caller must
    // release the buffer with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // The component count picks the colour space. Only 1 and 3 are told apart, and every other
    // count is declared CMYK.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so it must come after the colour space is set and
    // before any quality or marker calls.
    jpeg_set_defaults(&info);
    // A high quality keeps colour drift small enough for the 12–16 tolerances used by the pixel
    // checks.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Zero means no orientation block is written. libjpeg only accepts extra markers between
    // jpeg_start_compress and the first scanline, which is why this sits here.
    if (exifOrientation) {
        // A minimal Exif APP1 payload that carries a single orientation entry, whose value byte is
        // exifOrientation.
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                      0, 0, 0, 1, 0, static_cast<unsigned char>(exifOrientation), 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // Feeds one row per call. A row starts at next_scanline × width × components, so in a 32-wide
    // RGB image row 2 starts at byte 192.
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is non-const, but libjpeg only reads input rows, so casting away const from the
        // vector's data is enough.
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) +
                       std::size_t(info.next_scanline) * std::size_t(width) * std::size_t(components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    NSData data(buffer, size);
    // The buffer came from jpeg_mem_dest and is freed once it has been wrapped in NSData.
    std::free(buffer);
    return data;
}

// Left half red, right half blue.
NSData redBlueJPEG(int width, int height, int orientation = 0) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Columns below width / 2 are red. For width 32, columns 0–15 are red and 16–31 are
            // blue, so the tests sample columns 4 and 28, away from the edge that JPEG blurs.
            const bool left = x < width / 2;
            pixels.insert(pixels.end(), {static_cast<unsigned char>(left ? 255 : 0), 0,
                                         static_cast<unsigned char>(left ? 0 : 255)});
        }
    return writeJPEG(width, height, 3, pixels, orientation);
}

// giflib's output callback. UserData is the vector handed to EGifOpen, and returning length
// reports that every byte was taken.
int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Two frames on a 4 × 4 screen: all red for 0.1 s, then a blue 2 × 2 square
// at (2, 2) for 0.25 s over it.
NSData twoFrameGIF() {
    std::vector<unsigned char> out;
    int error = 0;
    // Passing &out as user data is what lets writeToVector append the encoded bytes into out.
    GifFileType* gif = EGifOpen(&out, writeToVector, &error);
    // giflib colour maps need a power-of-two size, so two unused entries pad the palette to four.
    // Index 0 is red and index 1 is blue.
    GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89, which the graphics control extensions written below require.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 4, 8, 0, map);
    // Writes a graphics control extension ahead of each frame. DelayTime counts hundredths of a
    // second, so 10 and 25 give 0.1 s and 0.25 s, and the decoded duration must total 0.35.
    // DISPOSE_DO_NOT leaves each frame on screen for the next.
    auto control = [&](int delay) {
        GraphicsControlBlock block{};
        block.DisposalMode = DISPOSE_DO_NOT;
        block.DelayTime = delay;
        block.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&block, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    };
    control(10);
    // The first frame covers the whole 4 × 4 screen with four rows of index 0, which is red.
    EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr);
    GifPixelType red[4] = {0, 0, 0, 0};
    for (int y = 0; y < 4; ++y) EGifPutLine(gif, red, 4);
    control(25);
    // The second frame covers only (2,2)–(3,3), so a decoder that composites must keep (0,0) red
    // in frame two while turning (3,3) blue.
    EGifPutImageDesc(gif, 2, 2, 2, 2, false, nullptr);
    GifPixelType blue[2] = {1, 1};
    for (int y = 0; y < 2; ++y) EGifPutLine(gif, blue, 2);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return NSData(out);
}

// A 2 × 2, 24-bit BMP (rows stored bottom up): red, green / blue, white;
// declaredWidth and declaredHeight go into the header as they are.
NSData smallBMP(int32_t declaredWidth = 2, int32_t declaredHeight = 2) {
    // Lays out a 14-byte file header, then a 40-byte info header, then the pixels. All fields are
    // little-endian and written by put32 and put16.
    std::vector<unsigned char> out = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    // File size: 54 header bytes plus 16 pixel bytes.
    put32(54 + 16);
    put32(0);
    // Pixel data offset (file byte 10), which points just past both headers. The next field, the
    // info header size of 40, sits at byte 14.
    put32(54);
    put32(40);
    put32(uint32_t(declaredWidth));
    // A positive height marks bottom-up rows. Oversized values are written unchecked so the error
    // test can declare 100000 × 100000.
    put32(uint32_t(declaredHeight));
    // One plane, 24 bits per pixel.
    put16(1);
    put16(24);
    // Compression 0 (none) and an image size of 16 bytes.
    put32(0);
    put32(16);
    put32(2835);
    put32(2835);
    // The colours-used field starts at file byte 46, the field longTableBMP overwrites.
    put32(0);
    put32(0);
    // Each row is 2 pixels × 3 bytes = 6 bytes, padded to a multiple of 4, which gives 8. Two rows
    // make 16 bytes, and each pixel's bytes are blue, green, red.
    const unsigned char rows[16] = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom: blue, white (BGR) + padding
                                    0, 0, 255, 0, 255, 0, 0, 0};      // top: red, green
    out.insert(out.end(), rows, rows + 16);
    return NSData(out);
}

// A picture drawn here: a 3-pixel red border around a green centre.
std::shared_ptr<UIImage> framedImage(int size) {
    // A size × size RGB bitmap with 8 bits per component and premultiplied alpha stored first.
    auto context = CGContext::createBitmap(std::size_t(size), std::size_t(size), 8, 0, kCGColorSpaceModelRGB,
                                           kCGImageAlphaPremultipliedFirst);
    context->setRGBFillColor(1, 0, 0, 1);
    // The whole square is filled red and then overpainted green inset by 3 on each side. For size
    // 9, that leaves a green 3 × 3 centre at 3–5.
    context->fillRect(CGRectMake(0, 0, size, size));
    context->setRGBFillColor(0, 1, 0, 1);
    context->fillRect(CGRectMake(3, 3, size - 6, size - 6));
    return UIImage::imageWithCGImage(context->createImage());
}

// Saves UIImage's static pixel budget and restores it on destruction. Later tests therefore see
// the original limit even if an ASSERT returns early.
class BudgetGuard {
public:
    BudgetGuard() : saved_(UIImage::maximumPixelCount()) {}
    ~BudgetGuard() { UIImage::setMaximumPixelCount(saved_); }

private:
    uint64_t saved_;
};

}  // namespace

TEST(UIImage, DecodesPNGSizeAndPixels) {
    std::shared_ptr<NSError> error;
    // The scale is 1 and the error out-parameter is passed, so a failure can print the decoder's
    // description.
    auto image = UIImage::imageWithData(bytes(kSmallPNG, sizeof kSmallPNG), 1, &error);
    ASSERT_TRUE(image) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(image->size(), CGSizeMake(4, 3));
    const CGImage& cg = *image->CGImage();
    EXPECT_EQ(cg.width(), 4u);
    EXPECT_EQ(cg.height(), 3u);
    // PNG pixels come back with alpha stored last, unlike the premultiplied-first bitmaps drawn in
    // framedImage.
    EXPECT_EQ(cg.alphaInfo(), kCGImageAlphaLast);
    expectPixel(cg, 0, 0, {255, 0, 0, 255});
    expectPixel(cg, 1, 0, {0, 255, 0, 255});
    expectPixel(cg, 2, 0, {0, 0, 255, 255});
    EXPECT_EQ(cg.pixelAt(3, 0).alpha, 0);
    expectPixel(cg, 2, 1, {255, 0, 0, 128}, 1);  // premultiplied and back
    expectPixel(cg, 3, 2, {10, 20, 30, 255});
}

TEST(UIImage, DecodesJPEGSizeAndPixels) {
    auto image = UIImage::imageWithData(redBlueJPEG(32, 16));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(32, 16));
    EXPECT_EQ(image->CGImage()->colorSpaceModel(), kCGColorSpaceModelRGB);
    EXPECT_EQ(image->CGImage()->bitsPerComponent(), 8u);
    // JPEG is lossy, so the check allows 12 steps per channel.
    expectPixel(*image->CGImage(), 4, 8, {255, 0, 0, 255}, 12);
    expectPixel(*image->CGImage(), 28, 8, {0, 0, 255, 255}, 12);
}

TEST(UIImage, DecodesCMYKJPEGIntoColour) {
    // Cyan, stored inverted as Adobe files do: C=0 M=255 Y=255 K=255.
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {0, 255, 255, 255});
    auto image = UIImage::imageWithData(writeJPEG(16, 16, 4, pixels));
    ASSERT_TRUE(image);
    // The decoded image keeps the CMYK colour model.
    EXPECT_EQ(image->CGImage()->colorSpaceModel(), kCGColorSpaceModelCMYK);
    // The expected values are cyan read through pixelAt (red 0, green 255, blue 255, opaque). They
    // match the stored bytes only because those bytes are inverted.
    expectPixel(*image->CGImage(), 8, 8, {0, 255, 255, 255}, 6);
}

TEST(UIImage, JPEGOrientationTurnsTheDrawnPicture) {
    // Stored 16 × 8, left half red; orientation 6 shows it turned clockwise.
    auto image = UIImage::imageWithData(redBlueJPEG(16, 8, 6));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationRight);
    // Orientation 6 maps to UIImageOrientationRight and swaps the reported size from 16 × 8 to 8 ×
    // 16.
    EXPECT_EQ(image->size(), CGSizeMake(8, 16));
    // At scale 1 one point is one pixel, so the drawn bitmap can be sampled at point coordinates.
    UIGraphicsBeginImageContextWithOptions(image->size(), false, 1);
    image->drawAtPoint(CGPointZero);
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    // Turning clockwise moves the stored left half to the top. Row 2 must be red and row 13 blue.
    expectPixel(*drawn->CGImage(), 4, 2, {255, 0, 0, 255}, 16);
    expectPixel(*drawn->CGImage(), 4, 13, {0, 0, 255, 255}, 16);
}

TEST(UIImage, DecodesEveryFrameOfAGIF) {
    auto image = UIImage::imageWithData(twoFrameGIF());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 2u);
    // 0.1 s + 0.25 s from the two frames' delays.
    EXPECT_NEAR(image->duration(), 0.35, 1e-9);
    EXPECT_EQ(image->size(), CGSizeMake(4, 4));
    expectPixel(*image->images()[0]->CGImage(), 3, 3, {255, 0, 0, 255});
    expectPixel(*image->images()[1]->CGImage(), 0, 0, {255, 0, 0, 255});
    expectPixel(*image->images()[1]->CGImage(), 3, 3, {0, 0, 255, 255});
}

TEST(UIImage, DecodesBMPThroughItsOwnLoader) {
    std::shared_ptr<NSError> error;
    auto image = UIImage::imageWithData(smallBMP(), 1, &error);
    ASSERT_TRUE(image) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(image->size(), CGSizeMake(2, 2));
    // Rows are stored bottom up, so the red pixel written last in the file must come out at the
    // top-left.
    expectPixel(*image->CGImage(), 0, 0, {255, 0, 0, 255});
    expectPixel(*image->CGImage(), 1, 0, {0, 255, 0, 255});
    expectPixel(*image->CGImage(), 0, 1, {0, 0, 255, 255});
    expectPixel(*image->CGImage(), 1, 1, {255, 255, 255, 255});
}

TEST(UIImage, BadDataFailsCleanlyWithAnError) {
    NSData truncatedJPEG = redBlueJPEG(64, 64);
    // Keeping only the first half leaves valid headers with incomplete scan data.
    truncatedJPEG.setLength(truncatedJPEG.length() / 2);
    NSData hugeJPEG = redBlueJPEG(16, 16);
    // Declare 60000 × 60000 in the frame header (SOF0: FF C0, length, precision, height, width).
    for (std::size_t i = 0; i + 9 < hugeJPEG.length(); ++i)
        if (hugeJPEG.bytes()[i] == 0xFF && hugeJPEG.bytes()[i + 1] == 0xC0) {
            unsigned char* sof = hugeJPEG.mutableBytes() + i + 5;
            sof[0] = 0xEA;
            sof[1] = 0x60;
            sof[2] = 0xEA;
            sof[3] = 0x60;
            break;
        }
    // The headers say the pixels start 2.6 GB in, that the info header is
    // 4 GB long, or that the colour table has 4 billion entries: the BMP
    // loader would set that much aside before noticing that the file ends
    // long before.
    NSData farPixelsBMP = smallBMP(), longHeaderBMP = smallBMP(), longTableBMP = smallBMP();
    // Bytes 10, 14 and 46 start the pixel offset, the info header size and the colours-used
    // fields. All four bytes of each are overwritten.
    for (int i = 0; i < 4; ++i) {
        farPixelsBMP.mutableBytes()[10 + i] = 0x9B;
        longHeaderBMP.mutableBytes()[14 + i] = 0xFF;
        longTableBMP.mutableBytes()[46 + i] = 0xFF;
    }
    const unsigned char hugeScreenGIF[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B};
    const unsigned char hugeFrameGIF[] = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0, 0, 0, 0,
                                          255, 255, 255, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2,
                                          2, 0x4C, 0x01, 0, 0x3B};
    struct Case {
        const char* name;
        NSData data;
        long code;
    };
    // Every case must return nullptr and set an error in UIImageErrorDomain. Oversized
    // declarations give TooLarge, broken structure gives CorruptData, and data with no recognised
    // format, empty data included, gives UnsupportedFormat.
    const std::array<Case, 12> cases{{
        {"BMP declaring 100000 × 100000 pixels", smallBMP(100000, 100000), UIImageErrorTooLarge},
        {"BMP whose pixels start past its end", farPixelsBMP, UIImageErrorCorruptData},
        {"BMP whose info header ends past its end", longHeaderBMP, UIImageErrorCorruptData},
        {"BMP whose colour table ends past its end", longTableBMP, UIImageErrorCorruptData},
        {"PNG declaring 100000 × 100000 pixels", bytes(kHugePNG, sizeof kHugePNG), UIImageErrorTooLarge},
        {"PNG cut short", bytes(kSmallPNG, 60), UIImageErrorCorruptData},
        {"JPEG declaring 60000 × 60000 pixels", hugeJPEG, UIImageErrorTooLarge},
        {"JPEG cut in half", truncatedJPEG, UIImageErrorCorruptData},
        {"GIF with a 65535 × 65535 screen", bytes(hugeScreenGIF, sizeof hugeScreenGIF), UIImageErrorTooLarge},
        {"GIF frame larger than the budget", bytes(hugeFrameGIF, sizeof hugeFrameGIF), UIImageErrorTooLarge},
        {"text is no image", NSData::fromString("<html>not a picture</html>"), UIImageErrorUnsupportedFormat},
        {"no bytes at all", NSData(), UIImageErrorUnsupportedFormat},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        EXPECT_EQ(UIImage::imageWithData(c.data, 1, &error), nullptr);
        // ASSERT here stops the loop before a null error would be dereferenced on the next two
        // lines.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), UIImageErrorDomain);
        EXPECT_EQ(error->code(), c.code);
    }
}

TEST(UIImage, PixelBudgetIsConfigurable) {
    BudgetGuard guard;
    UIImage::setMaximumPixelCount(12);
    // The budget is inclusive: 4 × 3 = 12 pixels decodes at a limit of 12 and fails at 11.
    EXPECT_TRUE(UIImage::imageWithData(bytes(kSmallPNG, sizeof kSmallPNG)));  // 4 × 3 = 12
    UIImage::setMaximumPixelCount(11);
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(UIImage::imageWithData(bytes(kSmallPNG, sizeof kSmallPNG), 1, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UIImageErrorTooLarge);
}

TEST(UIImage, PNGAndJPEGEncodingsDecodeBack) {
    auto original = UIImage::imageWithData(bytes(kSmallPNG, sizeof kSmallPNG));
    auto png = UIImagePNGRepresentation(original);
    ASSERT_TRUE(png);
    auto again = UIImage::imageWithData(*png);
    ASSERT_TRUE(again);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto a = original->CGImage()->pixelAt(std::size_t(x), std::size_t(y));
            const auto b = again->CGImage()->pixelAt(std::size_t(x), std::size_t(y));
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(a.alpha, b.alpha);
            // A fully transparent pixel's colour cannot survive premultiplication, so colour is
            // compared only where alpha is above zero.
            if (a.alpha > 0) {
                EXPECT_NEAR(a.red, b.red, 1);
            }
        }
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithData(redBlueJPEG(32, 16)), 0.9);
    ASSERT_TRUE(jpeg);
    auto decoded = UIImage::imageWithData(*jpeg);
    ASSERT_TRUE(decoded);
    expectPixel(*decoded->CGImage(), 4, 8, {255, 0, 0, 255}, 16);
    // Encoding a null image yields no data rather than an empty PNG.
    EXPECT_FALSE(UIImagePNGRepresentation(nullptr));
}

TEST(UIImage, FileNamedAt2xHasScaleTwo) {
    TemporaryHome home;
    const std::string path = home.path() + "/tile@2x.png";
    ASSERT_TRUE(bytes(kSmallPNG, sizeof kSmallPNG).writeToFile(path, false));
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    // The @2x suffix gives scale 2, so a 4 × 3 pixel file measures 2 × 1.5 points.
    EXPECT_EQ(image->size(), CGSizeMake(2, 1.5));
    std::shared_ptr<NSError> error;
    // A missing file returns nullptr and fills the error out-parameter.
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(home.path() + "/missing.png", &error));
    EXPECT_TRUE(error);
}

TEST(UIImage, ImageNamedPrefersTheScreenScale) {
    TemporaryHome home;
    const std::string bundle = home.path() + "/bundle";
    std::filesystem::create_directories(bundle);
    for (const char* file : {"badge.png", "badge@2x.png", "chip.png", "chip@2x.png"})
        ASSERT_TRUE(bytes(kSmallPNG, sizeof kSmallPNG).writeToFile(bundle + "/" + file, false));
    const char* previous = std::getenv("QUINDARA_BUNDLE");
    const std::string saved = previous ? previous : "";
    // The environment variable points the main bundle at the temporary directory.
    // resetMainBundleForTesting is needed here, and again at the end, so NSBundle picks up the
    // change.
    setenv("QUINDARA_BUNDLE", bundle.c_str(), 1);
    NSBundle::resetMainBundleForTesting();

    auto one = UIImage::imageNamed("badge");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->scale(), 1);
    // Repeated lookups of the same name return the identical shared_ptr, so the image is kept
    // between calls.
    EXPECT_EQ(UIImage::imageNamed("badge.png"), UIImage::imageNamed("badge.png"));  // kept for later calls
    UIGraphicsSetMainScreenScale(2);
    auto two = UIImage::imageNamed("chip");
    // The scale is restored before the ASSERT below, so a failure there cannot leave the screen at
    // 2 for later tests.
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size(), CGSizeMake(2, 1.5));
    EXPECT_FALSE(UIImage::imageNamed("absent"));

    // Restores or removes the variable as it was, then resets the bundle again so later tests see
    // the original one.
    if (previous) setenv("QUINDARA_BUNDLE", saved.c_str(), 1);
    else unsetenv("QUINDARA_BUNDLE");
    NSBundle::resetMainBundleForTesting();
}

TEST(UIImage, ResizableImageStretchesOnlyItsCentre) {
    // Caps of 3 on each side of the 9 × 9 frame leave a 3-pixel centre, which stretches to 24
    // pixels when drawn at 30 × 30.
    auto image = framedImage(9)->resizableImageWithCapInsets(UIEdgeInsetsMake(3, 3, 3, 3),
                                                             UIImageResizingModeStretch);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), false, 1);
    image->drawInRect(CGRectMake(0, 0, 30, 30));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    const CGImage& cg = *drawn->CGImage();
    // The border keeps its 3 pixels on every side...
    expectPixel(cg, 1, 1, {255, 0, 0, 255});
    expectPixel(cg, 2, 15, {255, 0, 0, 255});
    expectPixel(cg, 15, 27, {255, 0, 0, 255});
    expectPixel(cg, 28, 28, {255, 0, 0, 255});
    // ...while a uniformly scaled picture would be red here.
    expectPixel(cg, 4, 4, {0, 255, 0, 255});
    expectPixel(cg, 25, 15, {0, 255, 0, 255});
    expectPixel(cg, 15, 15, {0, 255, 0, 255});
}

TEST(UIImage, StretchableImageUsesOneStretchingPixel) {
    // The right and bottom caps become width − left − 1 = 9 − 4 − 1 = 4, which leaves exactly one
    // stretching pixel in each direction.
    auto image = framedImage(9)->stretchableImageWithLeftCapWidth(4, 4);
    EXPECT_EQ(image->leftCapWidth(), 4);
    EXPECT_EQ(image->capInsets(), UIEdgeInsetsMake(4, 4, 4, 4));
    EXPECT_EQ(image->resizingMode(), UIImageResizingModeStretch);
}
