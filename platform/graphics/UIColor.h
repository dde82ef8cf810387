#pragma once
// The interface colour: wraps a CGColor (grey, RGB or an image pattern) and
// sets itself as the fill or stroke colour of the current drawing context.
//
// Immutable and shared by std::shared_ptr; readable from any thread, set()
// only on the thread that owns the current context. Two colours are equal
// when their CGColors are.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGColor.h"

class UIImage;

class UIColor final : public NSObject {
public:
    static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithPatternImage(std::shared_ptr<UIImage> image);
    static std::shared_ptr<UIColor> colorWithCGColor(CGColorRef color);

    // The platform's named colours.
    static std::shared_ptr<UIColor> blackColor();      // white 0
    static std::shared_ptr<UIColor> darkGrayColor();   // white 1/3
    static std::shared_ptr<UIColor> grayColor();       // white 0.5
    static std::shared_ptr<UIColor> lightGrayColor();  // white 2/3
    static std::shared_ptr<UIColor> whiteColor();      // white 1
    static std::shared_ptr<UIColor> clearColor();      // white 0, alpha 0
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();

    const CGColorRef& CGColor() const { return color_; }
    std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;

    // False (outputs untouched) when the colour cannot be given in that form
    // (a pattern; an RGB colour asked for white).
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    bool getWhite(CGFloat* white, CGFloat* alpha) const;

    // Makes this the fill and stroke (set), fill or stroke colour of the
    // current drawing context; nothing happens without one.
    void set() const;
    void setFill() const;
    void setStroke() const;

    bool isEqual(const NSObject& other) const override;
    std::string description() const override;

    explicit UIColor(CGColorRef color);

private:
    CGColorRef color_;
};

using UIColorPtr = std::shared_ptr<UIColor>;
