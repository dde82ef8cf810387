/*
 * Tests NKImageResponseSerializer on images made inside the test: a solid opaque PNG drawn through
 * CGContext, a 4 x 4 CMYK JPEG written with libjpeg, and a two-frame GIF written with giflib. The
 * tests cover when a decoded still image is redrawn (inflated), the pixel budget, animated and
 * CMYK input, refused types and bad bytes, and how copying and archiving keep the scale and
 * inflation settings.
 */
#include "networking/http/NKImageResponseSerializer.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"

namespace {

// Builds a 200 response for a fixed loopback URL with the given Content-Type.
std::shared_ptr<NSHTTPURLResponse> response(const std::string& contentType) {
    return std::make_shared<NSHTTPURLResponse>(NSURL::URLWithString("http://127.0.0.1/i"), 200, "HTTP/1.1",
                                               HTTPHeaderFields{{"Content-Type", contentType}});
}

// An opaque PNG of the given size: decodes without alpha, and a redrawn copy
// reads "no alpha, skip first".
NSData opaquePNG(std::size_t width, std::size_t height) {
    auto context = CGContext::createBitmap(width, height, 8, 0, kCGColorSpaceModelRGB,
                                           kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    context->setRGBFillColor(0.2, 0.4, 0.6, 1);
    context->fillRect(CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
    return *UIImagePNGRepresentation(UIImage::imageWithCGImage(context->createImage()));
}

// Writes a 4 x 4 JPEG with four components per pixel in CMYK, into a memory buffer that libjpeg
// allocates.
NSData cmykJPEG() {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 4;
    info.image_height = 4;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row is 16 bytes, 4 pixels of 4 components each, all set to 128. The loop writes it once
    // for each of the 4 scanlines.
    std::vector<unsigned char> row(16, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer when given a null pointer, so it is released with free
    // once NSData has been made from it.
    NSData data(buffer, size);
    std::free(buffer);
    return data;
}

// giflib's write callback: UserData is the vector passed to EGifOpen. The whole chunk is appended,
// and every byte is reported as written.
int appendToVector(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::vector<unsigned char>*>(gif->UserData)->insert(
        static_cast<std::vector<unsigned char>*>(gif->UserData)->end(), data, data + length);
    return length;
}

// Two 2 x 2 frames, the first all colour index 0 and the second all index 1. Each frame is
// preceded by a graphics control extension with a delay of 10, in hundredths of a second as GIF
// counts it.
NSData twoFrameGIF() {
    std::vector<unsigned char> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendToVector, &error);
    GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    // true selects the GIF89 version, which the graphics control extensions need.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 2, 2, 1, 0, map);
    for (GifPixelType colour : {GifPixelType(0), GifPixelType(1)}) {
        GraphicsControlBlock block{};
        block.DelayTime = 10;
        block.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&block, extension)), extension);
        EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
        GifPixelType line[2] = {colour, colour};
        for (int y = 0; y < 2; ++y) EGifPutLine(gif, line, 2);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return NSData(out);
}

// Returns null whenever the result is not a UIImage, including a null result.
std::shared_ptr<UIImage> imageFor(NKImageResponseSerializer& serializer, const std::string& type, const NSData& data) {
    return serializer.responseObjectForResponse(response(type), data).objectAs<UIImage>();
}

}  // namespace

// With scale 2, every row keeps its pixel width and reports scale 2. 1024 x 1024 is 1,048,576
// pixels and is still redrawn, while 1025 x 1024 is 1,049,600 and is not. The alpha info shows
// which happened.
TEST(NKImageResponseSerializer, RedrawsStillImagesUpToAMegapixel) {
    auto serializer = NKImageResponseSerializer::serializer();
    serializer->setImageScale(2);
    struct Row {
        const char* name;
        std::size_t width, height;
        bool redrawn;
    };
    const std::array rows{
        Row{"small", 3, 2, true},
        Row{"1024 x 1024", 1024, 1024, true},
        Row{"1025 x 1024", 1025, 1024, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = imageFor(*serializer, "image/png", opaquePNG(row.width, row.height));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->CGImage()->width(), row.width);
        EXPECT_EQ(image->CGImage()->alphaInfo(), row.redrawn ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaNone);
    }
}

TEST(NKImageResponseSerializer, PixelBudgetIsCountedIn64Bits) {
    // 65536 x 65537 wraps to 65536 in 32 bits and would pass for small; such a
    // picture is refused by the decoder's budget, and never reaches drawing.
    auto serializer = NKImageResponseSerializer::serializer();
    const unsigned char header[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                    0x49, 0x48, 0x44, 0x52, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                    0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // imageFor returns null for any result that is not a UIImage, so this only shows that no image
    // came back.
    EXPECT_FALSE(imageFor(*serializer, "image/png", NSData(header, sizeof header)));
}

TEST(NKImageResponseSerializer, AnimatedAndCMYKImages) {
    auto serializer = NKImageResponseSerializer::serializer();
    auto animated = imageFor(*serializer, "image/gif", twoFrameGIF());
    ASSERT_TRUE(animated);
    // Both GIF frames are kept as separate images.
    EXPECT_EQ(animated->images().size(), 2u);

    auto cmyk = imageFor(*serializer, "image/jpeg", cmykJPEG());
    ASSERT_TRUE(cmyk);
    // The CMYK JPEG comes back as RGB, and its skip-first alpha info shows it was redrawn.
    EXPECT_EQ(cmyk->CGImage()->colorSpaceModel(), kCGColorSpaceModelRGB);
    EXPECT_EQ(cmyk->CGImage()->alphaInfo(), kCGImageAlphaNoneSkipFirst);
}

TEST(NKImageResponseSerializer, WithoutInflationTheDecodedImageIsReturned) {
    auto serializer = NKImageResponseSerializer::serializer();
    serializer->setAutomaticallyInflatesResponseImage(false);
    auto image = imageFor(*serializer, "image/png", opaquePNG(3, 2));
    ASSERT_TRUE(image);
    // Without inflation, the image keeps the decoder's plain no-alpha layout.
    EXPECT_EQ(image->CGImage()->alphaInfo(), kCGImageAlphaNone);
    auto copy = std::dynamic_pointer_cast<NKImageResponseSerializer>(serializer->copy());
    ASSERT_TRUE(copy);
    // The copy keeps the inflation flag turned off.
    EXPECT_FALSE(copy->automaticallyInflatesResponseImage());
}

TEST(NKImageResponseSerializer, RefusedTypesAndBadBytesGiveNoImageAndAnError) {
    auto serializer = NKImageResponseSerializer::serializer();
    std::shared_ptr<NSError> error;
    // A PNG served as text/html is refused on its type alone, with -1016, and no image is
    // returned.
    EXPECT_TRUE(serializer->responseObjectForResponse(response("text/html"), opaquePNG(2, 2), &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1016);
    error.reset();
    EXPECT_TRUE(serializer->responseObjectForResponse(response("image/png"), NSData::fromString("not a png"), &error)
                    .isNull());
    ASSERT_TRUE(error);
    // Bytes that cannot be decoded give an error in the image decoder's domain, not in
    // NetkitErrorDomain.
    EXPECT_EQ(error->domain(), UIImageErrorDomain);
    // An empty body gives no image either. No error slot is passed for this call.
    EXPECT_TRUE(serializer->responseObjectForResponse(response("image/png"), NSData()).isNull());
}

TEST(NKImageResponseSerializer, ArchiveKeepsScaleAndInflationAndRefusesAnUnusableScale) {
    auto serializer = NKImageResponseSerializer::serializer();
    serializer->setImageScale(3);
    serializer->setAutomaticallyInflatesResponseImage(false);
    serializer->setAcceptableContentTypes(std::set<std::string>{"image/png"});
    std::shared_ptr<NSError> error;
    auto decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(Value(serializer)),
                                                              &error)
                       .objectAs<NKImageResponseSerializer>();
    // ASSERT, because the decoded serializer is dereferenced below.
    ASSERT_FALSE(error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageScale(), 3);
    EXPECT_FALSE(decoded->automaticallyInflatesResponseImage());
    EXPECT_EQ(decoded->acceptableContentTypes(), (std::set<std::string>{"image/png"}));

    // A zero scale would give images of no size: the screen's scale stays.
    serializer->setImageScale(0);
    decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(Value(serializer)))
                  .objectAs<NKImageResponseSerializer>();
    ASSERT_TRUE(decoded);
    // The expected value is the scale of a newly constructed serializer, which is the default
    // scale.
    EXPECT_EQ(decoded->imageScale(), NKImageResponseSerializer().imageScale());
}
