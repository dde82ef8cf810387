/*
 * Builds UIImage objects from encoded data, bundle files or CGImages, and draws them into the
 * current context. imageWithData picks a decoder under a process-wide pixel budget and wraps one
 * frame as a still image or several as an animated one. imageNamed adds a locked cache and
 * scale-suffixed file candidates. A UIImage keeps its pixels with a scale and an orientation;
 * drawing either maps the stored pixels upright or, with cap insets, cuts the image into nine
 * stretched or tiled cells.
 */
#include "platform/graphics/UIImage.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/UIGraphics.h"

namespace {

// Shared by all threads; the default allows 8192 × 8192 = 67,108,864 pixels.
std::atomic<uint64_t> pixelBudget{uint64_t(8192) * 8192};

std::mutex& namedImagesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: images are asked for by name on any thread, also while the process exits.
std::map<std::string, std::shared_ptr<UIImage>>& namedImages() {
    static ProcessLifetime<std::map<std::string, std::shared_ptr<UIImage>>> images;
    return *images;
}

// "icon@2x~ipad.png" is scale 2; names without such a suffix are scale 1.
CGFloat scaleFromFileName(const std::string& path) {
    // Trace: "icon@2x~ipad.png" has stem "icon@2x~ipad", which loses everything from the last '~'
    // to become "icon@2x". Its last three characters are '@', a digit and 'x', giving 2. Only one
    // digit from 1 to 9 is read, so "@10x" gives 1.
    std::string stem = std::filesystem::path(path).stem().string();
    if (auto tilde = stem.rfind('~'); tilde != std::string::npos) stem.erase(tilde);
    if (stem.size() >= 3 && stem[stem.size() - 1] == 'x' && stem[stem.size() - 3] == '@' &&
        stem[stem.size() - 2] >= '1' && stem[stem.size() - 2] <= '9')
        return CGFloat(stem[stem.size() - 2] - '0');
    return 1;
}

// Takes an EXIF orientation value; 1 and any value outside 2 to 8 give Up.
UIImageOrientation orientationFromExif(int value) {
    switch (value) {
        case 2: return UIImageOrientationUpMirrored;
        case 3: return UIImageOrientationDown;
        case 4: return UIImageOrientationDownMirrored;
        case 5: return UIImageOrientationLeftMirrored;
        case 6: return UIImageOrientationRight;
        case 7: return UIImageOrientationRightMirrored;
        case 8: return UIImageOrientationLeft;
        default: return UIImageOrientationUp;
    }
}

// These are the four quarter-turn orientations, where the shown width is the stored height.
bool swapsAxes(UIImageOrientation orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
}

// Maps the stored pixels (u, v) of a w × h bitmap to the upright picture.
CGAffineTransform orientationTransform(UIImageOrientation orientation, CGFloat w, CGFloat h) {
    // For Right on a 4 × 3 bitmap the transform sends (u, v) to (3 − v, u). The stored pixels then
    // fill a 3 × 4 upright area, with the stored origin at its top-right corner.
    switch (orientation) {
        case UIImageOrientationDown: return CGAffineTransformMake(-1, 0, 0, -1, w, h);
        case UIImageOrientationLeft: return CGAffineTransformMake(0, -1, 1, 0, 0, w);
        case UIImageOrientationRight: return CGAffineTransformMake(0, 1, -1, 0, h, 0);
        case UIImageOrientationUpMirrored: return CGAffineTransformMake(-1, 0, 0, 1, w, 0);
        case UIImageOrientationDownMirrored: return CGAffineTransformMake(1, 0, 0, -1, 0, h);
        case UIImageOrientationLeftMirrored: return CGAffineTransformMake(0, 1, 1, 0, 0, 0);
        case UIImageOrientationRightMirrored: return CGAffineTransformMake(0, -1, -1, 0, h, w);
        default: return CGAffineTransformIdentity;
    }
}

}  // namespace

std::shared_ptr<NSError> ImageError(long code, const std::string& message) {
    return NSError::errorWithDomain(UIImageErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, Value(message)}}));
}

std::shared_ptr<NSError> ImageTooLargeError(uint64_t width, uint64_t height) {
    return ImageError(UIImageErrorTooLarge, fmt::format("The image is {} by {} pixels, more than the {} pixels that may be decoded",
                                                        width, height, UIImage::maximumPixelCount()));
}

bool ImageFitsBudget(uint64_t width, uint64_t height, uint64_t budget) {
    // A zero side never fits, so empty bitmaps are refused along with oversized ones.
    if (width == 0 || height == 0) return false;
    if (width > 32767 || height > 32767) return false;  // beyond what a bitmap can hold
    return width * height <= budget;                      // both below 2^15: no overflow
}

// A scale of zero or below becomes 1, so size() never divides by zero.
UIImage::UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation)
    : cgImage_(std::move(image)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

uint64_t UIImage::maximumPixelCount() { return pixelBudget.load(); }
void UIImage::setMaximumPixelCount(uint64_t pixels) { pixelBudget.store(pixels); }

std::shared_ptr<UIImage> UIImage::imageWithData(const NSData& data, CGFloat scale, std::shared_ptr<NSError>* error) {
    const uint8_t* bytes = data.bytes();
    const std::size_t length = data.length();
    const uint64_t budget = maximumPixelCount();
    std::optional<DecodedImage> decoded;
    // The decoder is chosen from the leading signature bytes, not from a file name. Data too short
    // for any signature, or matching none, fails with UIImageErrorUnsupportedFormat. Each decoder
    // gets the budget and reports its own errors.
    if (length >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        decoded = DecodePNG(bytes, length, budget, error);
    else if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        decoded = DecodeJPEG(bytes, length, budget, error);
    else if (length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        decoded = DecodeGIF(bytes, length, budget, error);
    else if (length >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        decoded = DecodeWithPixbuf("bmp", bytes, length, budget, error);
    else if (length >= 4 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) && bytes[3] == 0)
        decoded = DecodeWithPixbuf("ico", bytes, length, budget, error);
    else if (length >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0))
        decoded = DecodeWithPixbuf("tiff", bytes, length, budget, error);
    else {
        if (error) *error = ImageError(UIImageErrorUnsupportedFormat, "The data is not an image of a known format");
        return nullptr;
    }
    // No error is set here, so when a decoder fails or yields no frames, any error comes from the
    // decoder.
    if (!decoded || decoded->frames.empty()) return nullptr;
    if (decoded->frames.size() == 1)
        return imageWithCGImage(decoded->frames[0], scale, orientationFromExif(decoded->exifOrientation));
    // Several frames make an animated image whose duration is the sum of the frame durations; the
    // EXIF orientation is applied only to single-frame images.
    std::vector<std::shared_ptr<UIImage>> frames;
    double duration = 0;
    for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
        frames.push_back(imageWithCGImage(decoded->frames[i], scale));
        duration += decoded->frameDurations[i];
    }
    return animatedImageWithImages(std::move(frames), duration);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path, std::shared_ptr<NSError>* error) {
    auto data = NSData::dataWithContentsOfFile(path, error);
    if (!data) return nullptr;
    return imageWithData(*data, scaleFromFileName(path), error);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    // The lock stays held through file loading, so concurrent calls for uncached names wait for
    // each other.
    std::lock_guard<std::mutex> lock(namedImagesMutex());
    if (auto found = namedImages().find(name); found != namedImages().end()) return found->second;

    std::string base = name, type = "png";
    const auto slash = name.rfind('/');
    // The extension is split off only when the last '.' comes after the last '/', so "dir.v2/icon"
    // keeps the whole name with type png.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = name.substr(0, dot);
        type = name.substr(dot + 1);
    }
    // The screen scale is rounded to the nearest whole number: 2.6 gives 3.
    const int screenScale = int(UIGraphicsGetMainScreenScale() + 0.5);
    std::vector<std::string> candidates;
    // At scale 2, "icon" is tried as "icon@2x~ipad", "icon@2x", "icon~ipad" and then "icon". At
    // scale 1 the plain names come first and the @2x files are the fallback.
    if (screenScale >= 2) {
        const std::string suffix = fmt::format("@{}x", screenScale);
        candidates = {base + suffix + "~ipad", base + suffix, base + "~ipad", base};
    } else {
        candidates = {base + "~ipad", base, base + "@2x~ipad", base + "@2x"};
    }
    const auto bundle = NSBundle::mainBundle();
    for (const std::string& candidate : candidates) {
        const auto path = bundle ? bundle->pathForResource(candidate, type) : std::nullopt;
        if (!path) continue;
        if (auto image = imageWithContentsOfFile(*path)) {
            // Only successes are cached, so a missing name is searched again on every call.
            namedImages()[name] = image;
            return image;
        }
    }
    return nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(std::move(image), scale, orientation);
}

std::shared_ptr<UIImage> UIImage::animatedImageWithImages(std::vector<std::shared_ptr<UIImage>> images,
                                                          double duration) {
    std::erase(images, nullptr);
    if (images.empty()) return nullptr;
    // The first frame supplies the still picture and the scale; the animated image itself is
    // always Up.
    auto image = std::make_shared<UIImage>(images.front()->cgImage_, images.front()->scale_, UIImageOrientationUp);
    image->images_ = std::move(images);
    image->duration_ = duration;
    return image;
}

CGSize UIImage::size() const {
    // Example: 200 × 100 stored pixels at scale 2 with Right orientation give 50 × 100 points.
    const CGFloat w = CGFloat(cgImage_->width()) / scale_, h = CGFloat(cgImage_->height()) / scale_;
    return swapsAxes(orientation_) ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
    // Returns a new image that shares the pixels and frames, so the original keeps its own insets.
    auto image = std::make_shared<UIImage>(cgImage_, scale_, orientation_);
    image->images_ = images_;
    image->duration_ = duration_;
    image->capInsets_ = insets;
    image->resizingMode_ = mode;
    return image;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const {
    // Leaves one point between the caps: a 20-point-wide image with leftCapWidth 9 gets left 9 and
    // right 10, so only one column stretches. A cap of zero or less leaves that axis's insets at
    // 0.
    const CGSize s = size();
    UIEdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = CGFloat(leftCapWidth);
        insets.right = std::max(CGFloat(0), s.width - CGFloat(leftCapWidth) - 1);
    }
    if (topCapHeight > 0) {
        insets.top = CGFloat(topCapHeight);
        insets.bottom = std::max(CGFloat(0), s.height - CGFloat(topCapHeight) - 1);
    }
    auto image = resizableImageWithCapInsets(insets, UIImageResizingModeStretch);
    image->leftCapWidth_ = leftCapWidth;
    image->topCapHeight_ = topCapHeight;
    return image;
}

void UIImage::drawAtPoint(CGPoint point) const { drawAtPoint(point, kCGBlendModeNormal, 1); }

void UIImage::drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const {
    drawInRect(CGRect{point, size()}, blendMode, alpha);
}

void UIImage::drawInRect(CGRect rect) const { drawInRect(rect, kCGBlendModeNormal, 1); }

void UIImage::drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    context->saveGState();
    context->setBlendMode(blendMode);
    // The given alpha multiplies the context's alpha; saving and restoring the state keeps the
    // blend mode and alpha out of later drawing.
    context->setAlpha(alpha * context->alpha());
    drawInContext(*context, rect);
    context->restoreGState();
}

void UIImage::drawInContext(CGContext& context, CGRect rect) const {
    // Standardising turns negative widths and heights positive, so a flipped rect still draws.
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect)) return;
    if (capInsets_ != UIEdgeInsetsZero) {
        drawResizable(context, rect);
        return;
    }
    if (orientation_ == UIImageOrientationUp) {
        context.drawImage(rect, *cgImage_);
        return;
    }
    const CGFloat w = CGFloat(cgImage_->width()), h = CGFloat(cgImage_->height());
    const CGFloat shownWidth = swapsAxes(orientation_) ? h : w, shownHeight = swapsAxes(orientation_) ? w : h;
    context.saveGState();
    context.translateCTM(rect.origin.x, rect.origin.y);
    // The scale fits the upright picture's size to rect, and the orientation transform then places
    // the stored bitmap upright; each step applies inside the one before it.
    context.scaleCTM(rect.size.width / shownWidth, rect.size.height / shownHeight);
    context.concatCTM(orientationTransform(orientation_, w, h));
    context.drawImage(CGRectMake(0, 0, w, h), *cgImage_);
    context.restoreGState();
}

void UIImage::drawResizable(CGContext& context, CGRect rect) const {
    const CGFloat pw = CGFloat(cgImage_->width()), ph = CGFloat(cgImage_->height());
    // Caps in source pixels, cut to the image.
    CGFloat sl = capInsets_.left * scale_, sr = capInsets_.right * scale_;
    CGFloat st = capInsets_.top * scale_, sb = capInsets_.bottom * scale_;
    // Trace: a 30-pixel-wide image at scale 2 with insets of 10 points per side gives 20 + 20 = 40
    // source pixels, more than 30, so each becomes 15. In points that is 7.5 each, and in a rect
    // 10 wide both are squeezed by 10/15 to 5.
    if (sl + sr > pw) {
        const CGFloat f = pw / (sl + sr);
        sl *= f;
        sr *= f;
    }
    if (st + sb > ph) {
        const CGFloat f = ph / (st + sb);
        st *= f;
        sb *= f;
    }
    // Caps in points; squeezed when the target is narrower than both together.
    CGFloat l = sl / scale_, r = sr / scale_, t = st / scale_, b = sb / scale_;
    if (l + r > rect.size.width) {
        const CGFloat f = rect.size.width / (l + r);
        l *= f;
        r *= f;
    }
    if (t + b > rect.size.height) {
        const CGFloat f = rect.size.height / (t + b);
        t *= f;
        b *= f;
    }
    // The four edges on each axis cut the target and the source into a 3 × 3 grid; cell (i, j)
    // takes column i and row j of both.
    const CGFloat xs[4] = {rect.origin.x, rect.origin.x + l, CGRectGetMaxX(rect) - r, CGRectGetMaxX(rect)};
    const CGFloat ys[4] = {rect.origin.y, rect.origin.y + t, CGRectGetMaxY(rect) - b, CGRectGetMaxY(rect)};
    const CGFloat sxs[4] = {0, sl, pw - sr, pw};
    const CGFloat sys[4] = {0, st, ph - sb, ph};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const CGRect target = CGRectMake(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            const CGRect source = CGRectMake(sxs[i], sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j]);
            // Cells without area on either side are skipped, such as the middle column when the
            // caps fill the width.
            if (target.size.width <= 0 || target.size.height <= 0 || source.size.width <= 0 ||
                source.size.height <= 0)
                continue;
            // Only the middle row and middle column tile; the four corners are never tiled.
            const bool tile = resizingMode_ == UIImageResizingModeTile && (i == 1 || j == 1);
            context.drawImagePart(target, *cgImage_, source, tile, scale_);
        }
}

std::optional<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
    // Only the stored pixels are encoded, so scale and orientation are not passed on; a null image
    // or CGImage gives nullopt.
    if (!image || !image->CGImage()) return std::nullopt;
    return EncodePNG(*image->CGImage());
}

std::optional<NSData> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality) {
    if (!image || !image->CGImage()) return std::nullopt;
    return EncodeJPEG(*image->CGImage(), quality);
}
