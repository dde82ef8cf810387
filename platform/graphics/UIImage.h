#pragma once
// An image for the interface: a decoded bitmap (CGImage) with a scale (pixels
// per point; files named "name@2x.ext" are scale 2), an orientation, optional
// animation frames, and optional cap insets that make it resizable.
//
// Immutable and shared by std::shared_ptr; it can be decoded on any thread
// and drawn on the thread that owns the current context. Decoding never
// crashes on bad input: an image whose width × height exceeds the pixel
// budget (maximumPixelCount, 64-bit arithmetic) is refused, and undecodable
// or truncated data gives nullptr with an NSError in UIImageErrorDomain.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIEdgeInsets.h"

class NSError;

inline constexpr const char* UIImageErrorDomain = "UIImageErrorDomain";
enum UIImageError : long {
    UIImageErrorUnsupportedFormat = 1,
    UIImageErrorCorruptData = 2,
    UIImageErrorTooLarge = 3,
    UIImageErrorFileUnreadable = 4,
};

enum UIImageOrientation {
    UIImageOrientationUp,
    UIImageOrientationDown,
    UIImageOrientationLeft,
    UIImageOrientationRight,
    UIImageOrientationUpMirrored,
    UIImageOrientationDownMirrored,
    UIImageOrientationLeftMirrored,
    UIImageOrientationRightMirrored,
};

enum UIImageResizingMode { UIImageResizingModeTile = 0, UIImageResizingModeStretch = 1 };

class UIImage final : public NSObject {
public:
    // PNG, JPEG (grey, RGB or CMYK, with its stored orientation), GIF (all
    // frames, as an animated image), BMP, ICO/CUR or TIFF.
    static std::shared_ptr<UIImage> imageWithData(const NSData& data, CGFloat scale = 1,
                                                  std::shared_ptr<NSError>* error = nullptr);
    // The file's image; its scale comes from an "@2x"/"@3x" suffix of the name.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path,
                                                            std::shared_ptr<NSError>* error = nullptr);
    // An image of the main bundle's resources by name ("logo",
    // "logo.png"), preferring the main screen's scale ("logo@2x.png" on a
    // scale-2 screen) and the tablet variant ("logo~ipad.png"). Found images
    // are kept for later calls. nullptr when there is none.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    static std::shared_ptr<UIImage> imageWithCGImage(CGImageRef image, CGFloat scale = 1,
                                                     UIImageOrientation orientation = UIImageOrientationUp);
    // An animated image showing the frames over duration seconds; its size
    // and scale are those of the first frame. nullptr without frames.
    static std::shared_ptr<UIImage> animatedImageWithImages(std::vector<std::shared_ptr<UIImage>> images,
                                                            double duration);

    // The decoding budget in pixels (default 8192 × 8192), for all threads.
    static uint64_t maximumPixelCount();
    static void setMaximumPixelCount(uint64_t pixels);

    const CGImageRef& CGImage() const { return cgImage_; }
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // In points: pixels / scale, width and height swapped for the left and right orientations.
    CGSize size() const;
    // The frames of an animated image (empty otherwise) and their total time.
    const std::vector<std::shared_ptr<UIImage>>& images() const { return images_; }
    double duration() const { return duration_; }

    UIEdgeInsets capInsets() const { return capInsets_; }
    UIImageResizingMode resizingMode() const { return resizingMode_; }
    // leftCapWidth and topCapHeight of an image made stretchable, else 0.
    long leftCapWidth() const { return leftCapWidth_; }
    long topCapHeight() const { return topCapHeight_; }
    // A copy that draws its caps unscaled and fills the rest by tiling or
    // stretching the centre part.
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets,
                                                         UIImageResizingMode mode = UIImageResizingModeTile) const;
    // Caps of leftCapWidth and topCapHeight; the one-point column and row
    // after them stretch (a cap of 0 stretches the whole dimension).
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const;

    // Drawing into the current context (nothing without one).
    void drawAtPoint(CGPoint point) const;
    void drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const;
    void drawInRect(CGRect rect) const;
    void drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const;
    // The same into a given context, honouring orientation and cap insets.
    void drawInContext(CGContext& context, CGRect rect) const;

    UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation);

private:
    void drawResizable(CGContext& context, CGRect rect) const;

    CGImageRef cgImage_;
    CGFloat scale_ = 1;
    UIImageOrientation orientation_ = UIImageOrientationUp;
    std::vector<std::shared_ptr<UIImage>> images_;
    double duration_ = 0;
    UIEdgeInsets capInsets_;
    UIImageResizingMode resizingMode_ = UIImageResizingModeTile;
    long leftCapWidth_ = 0;
    long topCapHeight_ = 0;
};

using UIImagePtr = std::shared_ptr<UIImage>;

// The image's PNG encoding (its first frame); nullopt for no image.
std::optional<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
// Its JPEG encoding at quality 0 (smallest) to 1 (best); transparency goes black.
std::optional<NSData> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality);
