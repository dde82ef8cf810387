// links: platform_graphics
// Image decoding (PNG, JPEG, GIF, BMP, ICO, TIFF, chosen by the bytes) under
// a pixel budget of 256 × 256, so the fuzzer spends its time in the decoders,
// not in allocating bitmaps. An image that decodes fits the budget, draws into
// a small bitmap in its orientation, and its PNG encoding decodes again to
// the same pixel size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSError.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr uint64_t kPixelBudget = 256 * 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UIImage::setMaximumPixelCount(kPixelBudget);
    std::shared_ptr<NSError> error;
    const auto image = UIImage::imageWithData(NSData(data, size), 1, &error);
    if (!image) {
        fuzzCheck(error != nullptr, "an image that does not decode comes with an error");
        return 0;
    }
    const CGImageRef& bitmap = image->CGImage();
    fuzzCheck(bitmap != nullptr, "a decoded image has a bitmap");
    fuzzCheck(uint64_t(bitmap->width()) * bitmap->height() <= kPixelBudget, "a decoded image fits the budget");
    for (const auto& frame : image->images())
        fuzzCheck(frame && frame->CGImage() != nullptr, "every frame of an animation has a bitmap");

    if (auto context = CGContext::createImageContext(CGSizeMake(8, 8), false, 1))
        image->drawInContext(*context, CGRectMake(0, 0, 8, 8));

    const std::optional<NSData> png = UIImagePNGRepresentation(image);
    fuzzCheck(png.has_value(), "a decoded image encodes as PNG");
    const auto reread = UIImage::imageWithData(*png);
    fuzzCheck(reread && reread->CGImage()->width() == bitmap->width() && reread->CGImage()->height() == bitmap->height(),
              "the PNG of a decoded image decodes to the same size");
    return 0;
}
