#pragma once
// NSValue: a boxed geometry value, so that rectangles, points, sizes and
// transforms can travel in a Value (notification user info, for instance:
// the keyboard's frames). Immutable; any thread.

#include <memory>
#include <variant>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CATransform3D.h"

class Value;

class NSValue final : public NSObject {
public:
    using Content = std::variant<CGRect, CGPoint, CGSize, CGAffineTransform, CATransform3D>;

    static std::shared_ptr<NSValue> valueWithCGRect(CGRect rect);
    static std::shared_ptr<NSValue> valueWithCGPoint(CGPoint point);
    static std::shared_ptr<NSValue> valueWithCGSize(CGSize size);
    static std::shared_ptr<NSValue> valueWithCGAffineTransform(CGAffineTransform transform);
    static std::shared_ptr<NSValue> valueWithCATransform3D(CATransform3D transform);
    // The NSValue a Value refers to; nullptr when it holds none.
    static std::shared_ptr<NSValue> fromValue(const Value& value);

    explicit NSValue(Content content) : content_(content) {}

    // Each answers the zero value when the box holds another kind.
    CGRect CGRectValue() const;
    CGPoint CGPointValue() const;
    CGSize CGSizeValue() const;
    CGAffineTransform CGAffineTransformValue() const;
    CATransform3D CATransform3DValue() const;

    bool isEqual(const NSObject& other) const override;
    std::string description() const override;

private:
    Content content_;
};
