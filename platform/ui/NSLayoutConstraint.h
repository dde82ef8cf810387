#pragma once
// NSLayoutConstraint: one linear relation between two views' layout
// attributes,  first.attribute (==, <=, >=) multiplier × second.attribute + constant,
// with a priority from 1 to 1000 (1000: required). A constraint takes
// effect once added to a view (UIView::addConstraint) that holds both items
// in its tree (the items' nearest common ancestor or above); the view tree's
// layout pass solves all constraints of the tree together and sets the
// frames of the views that do not translate their autoresizing masks.
//
// Made one at a time (constraintWithItem) or many from the visual format
// language (constraintsWithVisualFormat):
//   "H:|-10-[label(==70)]-[field(>=90@750)]-(>=10)-[button(==button2)]-|"
// orientation "H:" or "V:" (H when absent); "|" the superview; "[name]" a
// view of `views`, with optional size predicates in parentheses; between
// two items a connection: nothing (adjacent), "-" (the standard spacing: 8
// points between siblings, 20 to the superview) or "-predicates-". A
// predicate is an optional relation (== <= >=), a number or the name of a
// metric (or, for a size, of another view) and an optional "@priority".
// Options align every pair of neighbouring views on an attribute.
// A malformed string raises NSInvalidArgumentException whose reason names
// the fault and its position (0-based), followed by the string with a caret
// under that position.
//
// Items are held weakly: views own their constraints, and a constraint on a
// superview that names it would otherwise keep it alive. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

class UIView;

enum NSLayoutRelation : long {
    NSLayoutRelationLessThanOrEqual = -1,
    NSLayoutRelationEqual = 0,
    NSLayoutRelationGreaterThanOrEqual = 1,
};

enum NSLayoutAttribute : long {
    NSLayoutAttributeNotAnAttribute = 0,
    NSLayoutAttributeLeft = 1,
    NSLayoutAttributeRight,
    NSLayoutAttributeTop,
    NSLayoutAttributeBottom,
    NSLayoutAttributeLeading,
    NSLayoutAttributeTrailing,
    NSLayoutAttributeWidth,
    NSLayoutAttributeHeight,
    NSLayoutAttributeCenterX,
    NSLayoutAttributeCenterY,
    NSLayoutAttributeBaseline,
};

// Options of the visual format: an alignment (one bit per attribute) and a direction.
enum NSLayoutFormatOptions : unsigned long {
    NSLayoutFormatAlignAllLeft = 1ul << NSLayoutAttributeLeft,
    NSLayoutFormatAlignAllRight = 1ul << NSLayoutAttributeRight,
    NSLayoutFormatAlignAllTop = 1ul << NSLayoutAttributeTop,
    NSLayoutFormatAlignAllBottom = 1ul << NSLayoutAttributeBottom,
    NSLayoutFormatAlignAllLeading = 1ul << NSLayoutAttributeLeading,
    NSLayoutFormatAlignAllTrailing = 1ul << NSLayoutAttributeTrailing,
    NSLayoutFormatAlignAllCenterX = 1ul << NSLayoutAttributeCenterX,
    NSLayoutFormatAlignAllCenterY = 1ul << NSLayoutAttributeCenterY,
    NSLayoutFormatAlignAllBaseline = 1ul << NSLayoutAttributeBaseline,
    NSLayoutFormatAlignmentMask = 0xFFFF,
    NSLayoutFormatDirectionLeadingToTrailing = 0ul << 16,
    NSLayoutFormatDirectionLeftToRight = 1ul << 16,
    NSLayoutFormatDirectionRightToLeft = 2ul << 16,
    NSLayoutFormatDirectionMask = 0x3ul << 16,
};
inline NSLayoutFormatOptions operator|(NSLayoutFormatOptions a, NSLayoutFormatOptions b) {
    return NSLayoutFormatOptions(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}

typedef float UILayoutPriority;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

enum UILayoutConstraintAxis : long { UILayoutConstraintAxisHorizontal = 0, UILayoutConstraintAxisVertical = 1 };

// The metrics and views a visual format names.
using NSLayoutMetrics = std::map<std::string, CGFloat>;
using NSLayoutViews = std::map<std::string, std::shared_ptr<UIView>>;

class NSLayoutConstraint final : public NSObject {
    struct Passkey {};

public:
    // `item` and `attribute` must name something; `toItem` may be nullptr
    // (then `toAttribute` is NotAnAttribute and the relation is to the
    // constant alone, which only a width or height may be). Raises
    // NSInvalidArgumentException otherwise.
    static std::shared_ptr<NSLayoutConstraint> constraintWithItem(
        const std::shared_ptr<UIView>& item, NSLayoutAttribute attribute, NSLayoutRelation relation,
        const std::shared_ptr<UIView>& toItem, NSLayoutAttribute toAttribute, CGFloat multiplier, CGFloat constant);
    // The constraints that `format` describes, in the order they appear.
    static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithVisualFormat(const std::string& format,
                                                                                        NSLayoutFormatOptions options,
                                                                                        const NSLayoutMetrics& metrics,
                                                                                        const NSLayoutViews& views);

    std::shared_ptr<UIView> firstItem() const { return firstItem_.lock(); }
    NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
    NSLayoutRelation relation() const { return relation_; }
    std::shared_ptr<UIView> secondItem() const { return secondItem_.lock(); }
    NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
    CGFloat multiplier() const { return multiplier_; }

    // The constant may change at any time; the next layout pass re-solves
    // from the current solution rather than afresh.
    CGFloat constant() const { return constant_; }
    void setConstant(CGFloat constant);
    // Clamped to 1...1000.
    UILayoutPriority priority() const { return priority_; }
    void setPriority(UILayoutPriority priority);

    // A name for logs (breaking a conflict names the constraint).
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The view the constraint was added to, while it is there.
    std::shared_ptr<UIView> ownerView() const { return owner_.lock(); }

    // "<NSLayoutConstraint 0x… H:[UIView:0x…]-(8)-[UIView:0x…]>"-like text.
    std::string description() const override;

    NSLayoutConstraint(Passkey, const std::shared_ptr<UIView>& item, NSLayoutAttribute attribute,
                       NSLayoutRelation relation, const std::shared_ptr<UIView>& toItem, NSLayoutAttribute toAttribute,
                       CGFloat multiplier, CGFloat constant);

private:
    friend class UIView;
    friend class VisualFormatParser;
    // Tells the owner's tree that the solution is stale.
    void changed(bool structure);

    std::weak_ptr<UIView> firstItem_;
    std::weak_ptr<UIView> secondItem_;
    std::weak_ptr<UIView> owner_;
    NSLayoutAttribute firstAttribute_ = NSLayoutAttributeNotAnAttribute;
    NSLayoutAttribute secondAttribute_ = NSLayoutAttributeNotAnAttribute;
    NSLayoutRelation relation_ = NSLayoutRelationEqual;
    CGFloat multiplier_ = 1;
    CGFloat constant_ = 0;
    UILayoutPriority priority_ = UILayoutPriorityRequired;
    std::string identifier_;
};

using NSLayoutConstraintPtr = std::shared_ptr<NSLayoutConstraint>;
