/*
 * Boxes one geometry value (rectangle, point, size, affine or 3D transform) in a shared, immutable
 * NSObject kept in a std::variant. The factory functions wrap it, fromValue recovers it from a
 * Value, and each typed getter reads it back or falls back to a neutral value. Equality compares
 * both the kind and the contents, and description formats the four 2D kinds as text.
 */
#include "platform/ui/NSValue.h"

#include <fmt/format.h>

#include "platform/foundation/Value.h"

std::shared_ptr<NSValue> NSValue::valueWithCGRect(CGRect rect) { return std::make_shared<NSValue>(rect); }
std::shared_ptr<NSValue> NSValue::valueWithCGPoint(CGPoint point) { return std::make_shared<NSValue>(point); }
std::shared_ptr<NSValue> NSValue::valueWithCGSize(CGSize size) { return std::make_shared<NSValue>(size); }
std::shared_ptr<NSValue> NSValue::valueWithCGAffineTransform(CGAffineTransform transform) {
    return std::make_shared<NSValue>(transform);
}
std::shared_ptr<NSValue> NSValue::valueWithCATransform3D(CATransform3D transform) {
    return std::make_shared<NSValue>(transform);
}

std::shared_ptr<NSValue> NSValue::fromValue(const Value& value) {
    // dynamic_pointer_cast gives an empty pointer when the Value's object is not an NSValue.
    return std::dynamic_pointer_cast<NSValue>(value.object());
}

CGRect NSValue::CGRectValue() const {
    const auto* v = std::get_if<CGRect>(&content_);
    // std::get_if returns null when the variant holds another kind, so a box made from a point
    // answers CGRectZero here.
    return v ? *v : CGRectZero;
}
CGPoint NSValue::CGPointValue() const {
    const auto* v = std::get_if<CGPoint>(&content_);
    return v ? *v : CGPointZero;
}
CGSize NSValue::CGSizeValue() const {
    const auto* v = std::get_if<CGSize>(&content_);
    return v ? *v : CGSizeZero;
}
CGAffineTransform NSValue::CGAffineTransformValue() const {
    const auto* v = std::get_if<CGAffineTransform>(&content_);
    // Transforms fall back to the identity rather than an all-zero matrix.
    return v ? *v : CGAffineTransformIdentity;
}
CATransform3D NSValue::CATransform3DValue() const {
    const auto* v = std::get_if<CATransform3D>(&content_);
    return v ? *v : CATransform3DIdentity;
}

bool NSValue::isEqual(const NSObject& other) const {
    const auto* value = dynamic_cast<const NSValue*>(&other);
    // Variant equality needs the same alternative and equal values, so a zero rect and a zero size
    // never compare equal.
    return value && value->content_ == content_;
}

// The platform's text forms: "NSRect: {{x, y}, {w, h}}" and the like.
std::string NSValue::description() const {
    // The doubled braces are fmt escapes for literal braces and {:g} drops trailing zeros. For
    // example, a rect at 0,0 sized 320 by 480 prints "NSRect: {{0, 0}, {320, 480}}". A
    // CATransform3D prints only its name.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CGRect>)
                return fmt::format("NSRect: {{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", v.origin.x, v.origin.y, v.size.width,
                                   v.size.height);
            else if constexpr (std::is_same_v<T, CGPoint>)
                return fmt::format("NSPoint: {{{:g}, {:g}}}", v.x, v.y);
            else if constexpr (std::is_same_v<T, CGSize>)
                return fmt::format("NSSize: {{{:g}, {:g}}}", v.width, v.height);
            else if constexpr (std::is_same_v<T, CGAffineTransform>)
                return fmt::format("CGAffineTransform: {{{{{:g}, {:g}, {:g}, {:g}}}, {{{:g}, {:g}}}}}", v.a, v.b, v.c,
                                   v.d, v.tx, v.ty);
            else
                return "CATransform3D";
        },
        content_);
}
