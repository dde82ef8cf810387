/*
 * Implements the shared colour value. The factories fill a component vector whose length depends
 * on the model: two for grey, four for RGB and one for a pattern, always with alpha last. The RGB
 * accessors read that vector according to the model. Equality and the description compare or print
 * it together with the pattern pointer.
 */
#include "platform/graphics/CGColor.h"


#include "platform/foundation/Value.h"

CGColor::CGColor(CGColorSpaceModel model, std::vector<CGFloat> components, std::shared_ptr<UIImage> pattern)
    : model_(model), components_(std::move(components)), pattern_(std::move(pattern)) {}

// Components are stored in the order (white, alpha).
std::shared_ptr<CGColor> CGColor::createGray(CGFloat white, CGFloat alpha) {
    return std::make_shared<CGColor>(kCGColorSpaceModelMonochrome, std::vector<CGFloat>{white, alpha}, nullptr);
}

std::shared_ptr<CGColor> CGColor::createRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return std::make_shared<CGColor>(kCGColorSpaceModelRGB, std::vector<CGFloat>{red, green, blue, alpha},
                                     nullptr);
}

std::shared_ptr<CGColor> CGColor::createPattern(std::shared_ptr<UIImage> image) {
    // The single component is an alpha of 1; the image is carried alongside it.
    return std::make_shared<CGColor>(kCGColorSpaceModelPattern, std::vector<CGFloat>{1}, std::move(image));
}

// Replaces the last element, which is alpha for every model the factories build. The copy keeps
// the same pattern pointer, so a pattern copy still compares equal to its source except for alpha.
std::shared_ptr<CGColor> CGColor::createCopyWithAlpha(CGFloat alpha) const {
    std::vector<CGFloat> components = components_;
    components.back() = alpha;
    return std::make_shared<CGColor>(model_, std::move(components), pattern_);
}

CGFloat CGColor::red() const {
    // Grey answers its white value on every channel. For example, createGray(0.5, 1) gives red =
    // green = blue = 0.5.
    if (model_ == kCGColorSpaceModelMonochrome) return components_[0];
    return model_ == kCGColorSpaceModelRGB ? components_[0] : 0;
}

CGFloat CGColor::green() const {
    if (model_ == kCGColorSpaceModelMonochrome) return components_[0];
    return model_ == kCGColorSpaceModelRGB ? components_[1] : 0;
}

CGFloat CGColor::blue() const {
    if (model_ == kCGColorSpaceModelMonochrome) return components_[0];
    return model_ == kCGColorSpaceModelRGB ? components_[2] : 0;
}

// dynamic_cast rejects other NSObject kinds. Components are compared exactly, element by element,
// and patterns by pointer.
bool CGColor::isEqual(const NSObject& other) const {
    auto* color = dynamic_cast<const CGColor*>(&other);
    return color && color->model_ == model_ && color->components_ == components_ &&
           color->pattern_ == pattern_;
}

// Any model other than grey or RGB prints the pattern name. The space-separated components follow
// it, for example the RGB name then "1 0 0 1" for opaque red, each formatted by
// NSNumberDescription.
std::string CGColor::description() const {
    std::string text = model_ == kCGColorSpaceModelMonochrome ? "UIDeviceWhiteColorSpace"
                       : model_ == kCGColorSpaceModelRGB      ? "UIDeviceRGBColorSpace"
                                                              : "UIPatternColorSpace";
    for (CGFloat c : components_) {
        text += ' ';
        text += NSNumberDescription(c);
    }
    return text;
}

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
    // Two nulls are equal; null against a colour is unequal.
    if (!a || !b) return !a && !b;
    return a->isEqual(*b);
}
