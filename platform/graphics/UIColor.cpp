/*
 * Each UIColor wraps one CGColor and never changes it. The factories build the CGColor and pass it
 * to the constructor, and derived colours such as colorWithAlphaComponent come back as new
 * objects. set, setFill and setStroke copy the colour into the context that
 * UIGraphicsGetCurrentContext returns on the calling thread.
 */
#include "platform/graphics/UIColor.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"

// A null CGColor becomes grey 0 with alpha 0, so color_ is never null and every later member
// dereferences it without a check.
UIColor::UIColor(CGColorRef color) : color_(std::move(color)) {
    if (!color_) color_ = CGColor::createGray(0, 0);
}

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return std::make_shared<UIColor>(CGColor::createRGB(red, green, blue, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return std::make_shared<UIColor>(CGColor::createGray(white, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithPatternImage(std::shared_ptr<UIImage> image) {
    return std::make_shared<UIColor>(CGColor::createPattern(std::move(image)));
}

std::shared_ptr<UIColor> UIColor::colorWithCGColor(CGColorRef color) {
    return std::make_shared<UIColor>(std::move(color));
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhite(0.5, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }

// Builds a new UIColor from a copy of the CGColor; this colour keeps its own alpha.
std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    return std::make_shared<UIColor>(color_->createCopyWithAlpha(alpha));
}

// Only pattern colours fail here; grey and other models answer through the CGColor's red, green
// and blue accessors, and null output pointers are skipped.
bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    if (color_->colorSpaceModel() == kCGColorSpaceModelPattern) return false;
    if (red) *red = color_->red();
    if (green) *green = color_->green();
    if (blue) *blue = color_->blue();
    if (alpha) *alpha = color_->alpha();
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    // Stricter than getRed: every model but monochrome fails, so colorWithRed(0.5, 0.5, 0.5, 1)
    // returns false here.
    if (color_->colorSpaceModel() != kCGColorSpaceModelMonochrome) return false;
    if (white) *white = color_->components()[0];
    if (alpha) *alpha = color_->alpha();
    return true;
}

void UIColor::set() const {
    setFill();
    setStroke();
}

void UIColor::setFill() const {
    if (auto context = UIGraphicsGetCurrentContext()) context->setFillColorWithColor(color_);
}

void UIColor::setStroke() const {
    if (auto context = UIGraphicsGetCurrentContext()) context->setStrokeColorWithColor(color_);
}

// Anything that is not a UIColor compares unequal, and so does a UIColor whose CGColor differs.
bool UIColor::isEqual(const NSObject& other) const {
    auto* color = dynamic_cast<const UIColor*>(&other);
    return color && color_->isEqual(*color->color_);
}

std::string UIColor::description() const { return color_->description(); }
