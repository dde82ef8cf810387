#pragma once
// A drawing colour: device grey or device RGB components with alpha (each
// 0 to 1), or a pattern that tiles an image.
//
// Immutable after creation and shared by std::shared_ptr (CGColorRef); safe to
// read from any thread. Equality compares the model and the components (and
// the pattern image by identity).

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

class UIImage;

enum CGColorSpaceModel {
    kCGColorSpaceModelUnknown = -1,
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
    kCGColorSpaceModelCMYK = 2,
    kCGColorSpaceModelLab = 3,
    kCGColorSpaceModelDeviceN = 4,
    kCGColorSpaceModelIndexed = 5,
    kCGColorSpaceModelPattern = 6,
};

class CGColor final : public NSObject {
public:
    static std::shared_ptr<CGColor> createGray(CGFloat white, CGFloat alpha);
    static std::shared_ptr<CGColor> createRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static std::shared_ptr<CGColor> createPattern(std::shared_ptr<UIImage> image);
    // The same colour with another alpha.
    std::shared_ptr<CGColor> createCopyWithAlpha(CGFloat alpha) const;

    CGColorSpaceModel colorSpaceModel() const { return model_; }
    // Grey: (white, alpha); RGB: (red, green, blue, alpha); pattern: (alpha).
    const std::vector<CGFloat>& components() const { return components_; }
    std::size_t numberOfComponents() const { return components_.size(); }
    CGFloat alpha() const { return components_.back(); }
    // The colour as RGB (grey spread over the three channels); a pattern answers black.
    CGFloat red() const;
    CGFloat green() const;
    CGFloat blue() const;
    const std::shared_ptr<UIImage>& patternImage() const { return pattern_; }

    bool isEqual(const NSObject& other) const override;
    std::string description() const override;

    CGColor(CGColorSpaceModel model, std::vector<CGFloat> components, std::shared_ptr<UIImage> pattern);

private:
    CGColorSpaceModel model_ = kCGColorSpaceModelRGB;
    std::vector<CGFloat> components_;
    std::shared_ptr<UIImage> pattern_;
};

using CGColorRef = std::shared_ptr<CGColor>;

// Equal colours (both null counts as equal).
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
