/*
 * Checks the images built into the social library. Each stored PNG must start with the PNG
 * signature and have the header values listed for it, and the platform must decode it. On a 2x
 * screen the double-resolution variant is used where one exists. An image with the same resource
 * name in the resource bundle named in settings replaces the built-in one. Undecodable bytes give
 * no image. The fixture sets the screen scale to 1 before and after each test, because tests
 * change that shared setting.
 */
#include "social/SNImageResourceLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "platform/foundation/NSData.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "social/SNDialogClosePNG.h"
#include "social/SNEmbeddedImages.h"
#include "social/SNFriendPickerViewDefaultPNG.h"
#include "social/SNPlacePickerViewGenericPlacePNG.h"
#include "social/SNProfilePictureViewBlankProfilePortraitPNG.h"
#include "social/SNProfilePictureViewBlankProfileSquarePNG.h"
#include "social/SNSettings.h"
#include "tests/social/SocialTestSupport.h"

namespace {

class SNImageResourceLoaderTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        UIGraphicsSetMainScreenScale(1);
    }
    void TearDown() override {
        UIGraphicsSetMainScreenScale(1);
        SocialTest::TearDown();
    }
};

struct PixelSize {
    std::size_t width, height;
};

// Returns 0×0 for a missing image or one without a bitmap, so the size checks fail instead of
// dereferencing null.
PixelSize pixelSize(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->CGImage()) return {0, 0};
    return {image->CGImage()->width(), image->CGImage()->height()};
}

// The stored PNG's own header: width, height, bit depth and colour type.
struct PNGHeader {
    uint32_t width, height;
    int bitDepth, colorType;
};

// After the 8-byte signature come the header chunk's length and type, so width and height are the
// big-endian words at offsets 16 and 20, and bit depth and colour type are the bytes at 24 and 25.
PNGHeader headerOf(const SNEmbeddedImage& png) {
    auto word = [&](std::size_t at) {
        return uint32_t(png.bytes[at]) << 24 | uint32_t(png.bytes[at + 1]) << 16 | uint32_t(png.bytes[at + 2]) << 8 |
               uint32_t(png.bytes[at + 3]);
    };
    // Data too short to reach the colour type byte yields all zeros, which no expected row
    // matches.
    if (png.length < 26) return {0, 0, 0, 0};
    return {word(16), word(20), png.bytes[24], png.bytes[25]};
}

}  // namespace

TEST_F(SNImageResourceLoaderTest, EmbeddedPicturesHaveTheirPixelSizesAndFormats) {
    // These are the PNG colour type codes for truecolour, indexed and truecolour with alpha.
    constexpr int RGB = 2, Palette = 3, RGBA = 6;
    struct Row {
        const char* name;
        const SNEmbeddedImage& png;
        PNGHeader header;
    };
    const std::array rows{
        Row{"close", kSNDialogClosePNG, {29, 29, 8, RGBA}},
        Row{"close, retina", kSNDialogCloseRetinaPNG, {58, 59, 8, RGBA}},
        Row{"friend", kSNFriendPickerViewDefaultPNG, {50, 50, 8, RGBA}},
        Row{"place", kSNPlacePickerViewGenericPlacePNG, {50, 50, 8, Palette}},
        Row{"profile portrait", kSNProfilePictureViewBlankProfilePortraitPNG, {200, 240, 8, RGB}},
        Row{"profile square", kSNProfilePictureViewBlankProfileSquarePNG, {200, 200, 8, RGB}},
    };
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GT(row.png.length, sizeof signature);
        EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), row.png.bytes));
        const PNGHeader header = headerOf(row.png);
        EXPECT_EQ(header.width, row.header.width);
        EXPECT_EQ(header.height, row.header.height);
        EXPECT_EQ(header.bitDepth, row.header.bitDepth);
        EXPECT_EQ(header.colorType, row.header.colorType);
        // And the platform decodes it.
        EXPECT_NE(SNImageResourceLoader::loadImageFromBytes(row.png.bytes, row.png.length, 1), nullptr);
    }
}

// On a 2x screen the close image comes from its 58×59-pixel variant at scale 2, which gives
// 29×29.5 points. Images without such a variant stay at scale 1 with points equal to pixels.
TEST_F(SNImageResourceLoaderTest, RetinaScreensGetTheDoubleVariantWhereThereIsOne) {
    struct Row {
        const char* name;
        std::function<std::shared_ptr<UIImage>()> image;
        CGFloat screenScale;
        PixelSize pixels;
        CGFloat scale;
        CGSize points;
    };
    const std::array rows{
        Row{"close", SNDialogClosePNG::image, 1, {29, 29}, 1, {29, 29}},
        Row{"close, retina", SNDialogClosePNG::image, 2, {58, 59}, 2, {29, 29.5}},
        Row{"friend, retina", SNFriendPickerViewDefaultPNG::image, 2, {50, 50}, 1, {50, 50}},
        Row{"place, retina", SNPlacePickerViewGenericPlacePNG::image, 2, {50, 50}, 1, {50, 50}},
        Row{"profile portrait", SNProfilePictureViewBlankProfilePortraitPNG::image, 2, {200, 240}, 1, {200, 240}},
        Row{"profile square", SNProfilePictureViewBlankProfileSquarePNG::image, 1, {200, 200}, 1, {200, 200}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UIGraphicsSetMainScreenScale(row.screenScale);
        auto image = row.image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(pixelSize(image).width, row.pixels.width);
        EXPECT_EQ(pixelSize(image).height, row.pixels.height);
        EXPECT_EQ(image->scale(), row.scale);
        EXPECT_EQ(image->size().width, row.points.width);
        EXPECT_EQ(image->size().height, row.points.height);
    }
}

TEST_F(SNImageResourceLoaderTest, ABundleWithoutTheImageFallsBackToTheEmbeddedBytes) {
    const std::string folder = home_->path() + "/bundle-without";
    // The bundle's image folder exists but is empty, so the loader must fall back to the built-in
    // bytes.
    std::filesystem::create_directories(folder + "/EmptyImages.bundle/SocialSDKImages");
    InfoPlistBundle bundle(folder, "");
    SNSettings::setResourceBundleName(std::string("EmptyImages"));

    auto image = SNDialogClosePNG::image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelSize(image).width, 29u);
    EXPECT_EQ(pixelSize(image).height, 29u);
}

TEST_F(SNImageResourceLoaderTest, ABundleImageOfTheSameResourceNameOverridesTheEmbeddedOne) {
    const std::string folder = home_->path() + "/bundle-with";
    std::filesystem::create_directories(folder + "/OwnImages.bundle/SocialSDKImages");
    // Draws a 7×5 opaque red image and saves it under the friend picture's resource name, so its
    // width tells which source the loader used.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(7, 5), true, 1);
    UIGraphicsGetCurrentContext()->setRGBFillColor(1, 0, 0, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 7, 5));
    auto red = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(UIImagePNGRepresentation(red)->writeToFile(
        folder + "/OwnImages.bundle/SocialSDKImages/SNFriendPickerViewDefault.png", true));
    InfoPlistBundle bundle(folder, "");

    // Without a bundle name the bundle is not consulted.
    EXPECT_EQ(pixelSize(SNFriendPickerViewDefaultPNG::image()).width, 50u);

    SNSettings::setResourceBundleName(std::string("OwnImages"));
    EXPECT_EQ(pixelSize(SNFriendPickerViewDefaultPNG::image()).width, 7u);
    // Other pictures still come from the embedded bytes.
    EXPECT_EQ(pixelSize(SNPlacePickerViewGenericPlacePNG::image()).width, 50u);
}

TEST_F(SNImageResourceLoaderTest, BytesThatDoNotDecodeGiveNoImage) {
    const uint8_t garbage[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(SNImageResourceLoader::loadImageFromBytes(garbage, sizeof garbage, 1), nullptr);
    // A null pointer with length 0 is handled the same way as bytes that fail to decode.
    EXPECT_EQ(SNImageResourceLoader::loadImageFromBytes(nullptr, 0, 1), nullptr);
    // A retina variant that is missing falls back to the standard bytes even on a retina screen.
    UIGraphicsSetMainScreenScale(2);
    // The retina bytes are null with length 0, so even at screen scale 2 the image decodes from
    // the standard bytes at scale 1.
    auto image = SNImageResourceLoader::imageFromBytes(kSNDialogClosePNG.bytes, kSNDialogClosePNG.length, nullptr, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 1);
}
