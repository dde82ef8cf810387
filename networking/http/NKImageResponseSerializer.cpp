/*
 * Turns image response bodies into UIImage values for the HTTP response pipeline.
 * responseObjectForResponse validates first. It then decodes either through plainImage or, when
 * inflation is on, through inflatedImage, which tries to redraw a still bitmap into a fresh
 * device-RGB context with the alpha layout from redrawBitmapInfo. Every case that cannot or should
 * not be redrawn falls back to the decoded image unchanged. The scale and the inflation flag are
 * the class's own state, carried by copy and the coder methods; a decoded scale that is not a
 * finite positive number is ignored.
 */
#include "networking/http/NKImageResponseSerializer.h"

#include <cmath>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

const NSCodingRegistration registration("NKImageResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKImageResponseSerializer::initWithCoder(decoder);
});

// Largest pixel count that is redrawn: 1024 x 1024 = 1,048,576 passes, while 1025 x 1024 =
// 1,049,600 does not.
constexpr uint64_t kLargestInflatedPixelCount = 1024 * 1024;

// Decodes with the caller's error pointer. A failed or animated result goes back unchanged; a
// still image is rebuilt from its bitmap with the same scale and orientation.
std::shared_ptr<UIImage> plainImage(const NSData& data, double scale, std::shared_ptr<NSError>* error) {
    auto decoded = UIImage::imageWithData(data, scale, error);
    if (!decoded || !decoded->images().empty()) return decoded;
    return UIImage::imageWithCGImage(decoded->CGImage(), scale, decoded->imageOrientation());
}

// The bitmap info for redrawing into device RGB: no alpha becomes "skip
// first", the skipped-alpha forms stay, and everything else is premultiplied
// alpha first; the byte order bits are kept.
CGBitmapInfo redrawBitmapInfo(CGBitmapInfo info) {
    const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
    CGBitmapInfo redrawn = kCGImageAlphaPremultipliedFirst;
    if (alpha == kCGImageAlphaNone)
        redrawn = kCGImageAlphaNoneSkipFirst;
    else if (alpha == kCGImageAlphaNoneSkipLast || alpha == kCGImageAlphaNoneSkipFirst)
        redrawn = alpha;
    return (info & ~kCGBitmapAlphaInfoMask) | redrawn;
}

std::shared_ptr<UIImage> inflatedImage(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                       double scale, std::shared_ptr<NSError>* error) {
    // No body, or an empty one, gives no image and leaves *error untouched.
    if (!data || data->empty()) return nullptr;
    const std::string type = response ? response->MIMEType() : std::string();

    // PNG and (non-CMYK) JPEG bitmaps are drawn as stored, upright; anything
    // else goes through the plain decoder, which keeps its orientation.
    CGImageRef bitmap;
    std::shared_ptr<UIImage> plain;
    if (type == "image/png" || type == "image/jpeg") {
        // This first decode passes no error pointer, so a failure or an animated image only leaves
        // bitmap empty for the plain path below.
        if (auto decoded = UIImage::imageWithData(*data, scale); decoded && decoded->images().empty()) {
            bitmap = decoded->CGImage();
            if (type == "image/jpeg" && bitmap && bitmap->colorSpaceModel() == kCGColorSpaceModelCMYK) bitmap.reset();
        }
    }
    if (!bitmap) {
        plain = plainImage(*data, scale, error);
        // Decoding failures and animated images stop here, with any decoder error already written
        // to *error.
        if (!plain || !plain->images().empty()) return plain;
        bitmap = plain->CGImage();
        if (!bitmap) return nullptr;
    }

    const UIImageOrientation orientation = plain ? plain->imageOrientation() : UIImageOrientationUp;
    // Fallback for every case that skips or fails the redraw: the plain image itself, or the
    // direct bitmap wrapped upright at the same scale.
    auto undrawn = [&] { return plain ? plain : UIImage::imageWithCGImage(bitmap, scale, UIImageOrientationUp); };
    const uint64_t width = bitmap->width(), height = bitmap->height();
    // Example: a 2000 x 1500 bitmap has 3,000,000 pixels and is returned undrawn. So is any bitmap
    // with 16 bits per component, whatever its size.
    if (width * height > kLargestInflatedPixelCount || bitmap->bitsPerComponent() > 8) return undrawn();

    // The context keeps the source's bits per component in an RGB color space. Its alpha layout
    // comes from redrawBitmapInfo, so an opaque source with no alpha is drawn as skip-first.
    auto context = CGContext::createBitmap(width, height, bitmap->bitsPerComponent(), 0, kCGColorSpaceModelRGB,
                                           redrawBitmapInfo(bitmap->bitmapInfo()));
    if (!context) return undrawn();
    context->drawImage(CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)), *bitmap);
    auto drawn = context->createImage();
    if (!drawn) return undrawn();
    return UIImage::imageWithCGImage(drawn, scale, orientation);
}

}  // namespace

NKImageResponseSerializer::NKImageResponseSerializer() : imageScale_(UIGraphicsGetMainScreenScale()) {
    setAcceptableContentTypes(std::set<std::string>{"image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico",
                                                    "image/x-icon", "image/bmp", "image/x-bmp", "image/x-xbitmap",
                                                    "image/x-win-bitmap"});
}

std::shared_ptr<NKImageResponseSerializer> NKImageResponseSerializer::serializer() {
    return std::make_shared<NKImageResponseSerializer>();
}

const std::set<std::string>& NKImageResponseSerializer::acceptablePathExtensions() {
    // Never destroyed: serializers run on worker threads, also while the process exits.
    static const ProcessLifetime<std::set<std::string>> extensions(
        std::set<std::string>{"tif", "tiff", "jpg", "jpeg", "gif", "png", "ico", "bmp", "cur"});
    return *extensions;
}

Value NKImageResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                           const std::optional<NSData>& data,
                                                           std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> validationError;
    const bool valid = validateResponse(response, data, &validationError);
    // *error is overwritten before anything else, so it ends up null when validation passed.
    if (error) *error = validationError;
    // A failed validation stops decoding only when errorRefusesDecoding says so. Otherwise the
    // image is still decoded and the validation error stays in *error.
    if (!valid && errorRefusesDecoding(validationError)) return Value();
    std::shared_ptr<NSError> decodingError;
    std::shared_ptr<UIImage> image;
    if (automaticallyInflatesResponseImage_)
        image = inflatedImage(response, data, imageScale_, &decodingError);
    else if (data)
        image = plainImage(*data, imageScale_, &decodingError);
    // A body that is no picture (or one over the pixel budget) is a failure,
    // not an empty success: callers would otherwise keep waiting for a picture.
    if (!image && data && !data->empty() && error && !*error) *error = decodingError;
    return image ? Value(image) : Value();
}

// Starts from a freshly constructed serializer, so every setting besides these two has the
// constructor's value.
std::shared_ptr<NKHTTPResponseSerializer> NKImageResponseSerializer::copy() const {
    auto serializer = std::make_shared<NKImageResponseSerializer>();
    serializer->setImageScale(imageScale_);
    serializer->setAutomaticallyInflatesResponseImage(automaticallyInflatesResponseImage_);
    return serializer;
}

std::shared_ptr<NKHTTPResponseSerializer> NKImageResponseSerializer::newInstance() const {
    return std::make_shared<NKImageResponseSerializer>();
}

void NKImageResponseSerializer::encodeWithCoder(NSCoder& coder) const {
    NKHTTPResponseSerializer::encodeWithCoder(coder);
    // The scale passes through float before being stored as a double, so the archived value has
    // float precision: 2.0 survives exactly, but a value such as 1/3 does not.
    coder.encodeObject(Value(static_cast<double>(static_cast<float>(imageScale_))), "imageScale");
    coder.encodeBool(automaticallyInflatesResponseImage_, "automaticallyInflatesResponseImage");
}

// Constructing first puts the screen scale and the image content types in place; decodeWithCoder
// then overwrites them from the archive.
std::shared_ptr<NKImageResponseSerializer> NKImageResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKImageResponseSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKImageResponseSerializer::decodeWithCoder(NSCoder& decoder) {
    NKHTTPResponseSerializer::decodeWithCoder(decoder);
    // A zero, negative or endless scale would make every image unusable.
    const Value scale = decoder.decodeObjectForKey("imageScale");
    if (scale.isNumber() && std::isfinite(scale.doubleValue()) && scale.doubleValue() > 0)
        imageScale_ = scale.doubleValue();
    automaticallyInflatesResponseImage_ = decoder.decodeBoolForKey("automaticallyInflatesResponseImage");
}
