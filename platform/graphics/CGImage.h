#pragma once
// A decoded bitmap: immutable pixels kept as a Cairo image surface in
// premultiplied 32-bit form, with what the source said about itself (bits
// per component, colour model, alpha) for callers that decide on it.
//
// Shared by std::shared_ptr and read-only after creation, so it can be
// decoded on one thread and drawn on another. Creation fails (nullptr) only
// when Cairo cannot hold the size; decoding errors are reported by UIImage.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

typedef uint32_t CGBitmapInfo;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;

class CGImage final : public NSObject {
public:
    // What the encoded source was; drawing always uses the 32-bit pixels.
    struct SourceFormat {
        std::size_t bitsPerComponent = 8;
        CGColorSpaceModel colorSpaceModel = kCGColorSpaceModelRGB;
        CGBitmapInfo bitmapInfo = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    };
    // An unpremultiplied pixel, for inspection.
    struct Pixel {
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    };

    // Takes over a Cairo image surface (ARGB32 or RGB24) that nothing else
    // draws into any more. nullptr when the surface is in an error state.
    static std::shared_ptr<CGImage> createWithSurface(cairo_surface_t* surface, SourceFormat format);
    // A copy of the pixels inside rect (pixel coordinates, made integral and
    // cut to the image); nullptr when nothing is left.
    std::shared_ptr<CGImage> createWithImageInRect(CGRect rect) const;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return format_.bitsPerComponent; }
    std::size_t bitsPerPixel() const { return 32; }
    std::size_t bytesPerRow() const;
    CGColorSpaceModel colorSpaceModel() const { return format_.colorSpaceModel; }
    CGBitmapInfo bitmapInfo() const { return format_.bitmapInfo; }
    CGImageAlphaInfo alphaInfo() const {
        return static_cast<CGImageAlphaInfo>(format_.bitmapInfo & kCGBitmapAlphaInfoMask);
    }
    // True when every pixel is opaque by construction (no alpha channel).
    bool isOpaque() const { return opaque_; }

    // The pixel at (x, y), unpremultiplied; a transparent black pixel outside.
    Pixel pixelAt(std::size_t x, std::size_t y) const;
    // The pixels, for drawing; owned by the image.
    cairo_surface_t* cairoSurface() const { return surface_; }

    CGImage(cairo_surface_t* surface, SourceFormat format);
    ~CGImage() override;

private:
    cairo_surface_t* surface_ = nullptr;
    SourceFormat format_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    bool opaque_ = false;
};

using CGImageRef = std::shared_ptr<CGImage>;
