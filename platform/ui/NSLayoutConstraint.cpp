/*
 * Creates layout constraints after checking their item, attributes and relation, and turns visual
 * format strings into constraints through VisualFormatParser, raising NSInvalidArgumentException
 * on any fault. Once made, only the constant and priority change. Each real change goes through
 * changed, which tells the owning view, if there still is one, whether the change was structural.
 * description builds log text from the same name tables the error messages use.
 */
#include "platform/ui/NSLayoutConstraint.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/foundation/NSException.h"
#include "platform/ui/UIView.h"
#include "platform/ui/VisualFormatParser.h"

namespace {

bool isSize(NSLayoutAttribute attribute) {
    return attribute == NSLayoutAttributeWidth || attribute == NSLayoutAttributeHeight;
}

// Left, Right, Leading, Trailing and CenterX fall to false, so they count as horizontal.
bool isVertical(NSLayoutAttribute attribute) {
    return attribute == NSLayoutAttributeTop || attribute == NSLayoutAttributeBottom ||
           attribute == NSLayoutAttributeCenterY || attribute == NSLayoutAttributeBaseline ||
           attribute == NSLayoutAttributeHeight;
}

const char* attributeName(NSLayoutAttribute attribute) {
    switch (attribute) {
    case NSLayoutAttributeLeft: return "left";
    case NSLayoutAttributeRight: return "right";
    case NSLayoutAttributeTop: return "top";
    case NSLayoutAttributeBottom: return "bottom";
    case NSLayoutAttributeLeading: return "leading";
    case NSLayoutAttributeTrailing: return "trailing";
    case NSLayoutAttributeWidth: return "width";
    case NSLayoutAttributeHeight: return "height";
    case NSLayoutAttributeCenterX: return "centerX";
    case NSLayoutAttributeCenterY: return "centerY";
    case NSLayoutAttributeBaseline: return "baseline";
    case NSLayoutAttributeNotAnAttribute: break;
    }
    // NotAnAttribute and any value outside the enum reach this name.
    return "notAnAttribute";
}

const char* relationName(NSLayoutRelation relation) {
    switch (relation) {
    case NSLayoutRelationLessThanOrEqual: return "<=";
    case NSLayoutRelationGreaterThanOrEqual: return ">=";
    case NSLayoutRelationEqual: break;
    }
    return "==";
}

std::string itemName(const std::shared_ptr<UIView>& view) {
    // A weak item whose view has died prints as "(gone)"; a live one prints as its class name and
    // address joined by a colon.
    if (!view) return "(gone)";
    return fmt::format("{}:{}", view->className(), static_cast<const void*>(view.get()));
}

}  // namespace

NSLayoutConstraint::NSLayoutConstraint(Passkey, const std::shared_ptr<UIView>& item, NSLayoutAttribute attribute,
                                       NSLayoutRelation relation, const std::shared_ptr<UIView>& toItem,
                                       NSLayoutAttribute toAttribute, CGFloat multiplier, CGFloat constant)
    : firstItem_(item),
      secondItem_(toItem),
      firstAttribute_(attribute),
      secondAttribute_(toAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(
    const std::shared_ptr<UIView>& item, NSLayoutAttribute attribute, NSLayoutRelation relation,
    const std::shared_ptr<UIView>& toItem, NSLayoutAttribute toAttribute, CGFloat multiplier, CGFloat constant) {
    if (!item || attribute == NSLayoutAttributeNotAnAttribute)
        NSException::raise(NSInvalidArgumentException, "A constraint needs a first item and attribute");
    // The range runs from NotAnAttribute (0) to Baseline, so a number cast to the enum, such as
    // 12, is refused.
    if (attribute < NSLayoutAttributeNotAnAttribute || attribute > NSLayoutAttributeBaseline ||
        toAttribute < NSLayoutAttributeNotAnAttribute || toAttribute > NSLayoutAttributeBaseline)
        NSException::raise(NSInvalidArgumentException, "Unknown layout attribute");
    if (relation < NSLayoutRelationLessThanOrEqual || relation > NSLayoutRelationGreaterThanOrEqual)
        NSException::raise(NSInvalidArgumentException, "Unknown layout relation");
    // With no second item the constraint sets a size to a constant: height with NotAnAttribute
    // passes, while top, or any second attribute, raises.
    if (!toItem) {
        if (toAttribute != NSLayoutAttributeNotAnAttribute || !isSize(attribute))
            NSException::raise(NSInvalidArgumentException,
                               fmt::format("A constraint with no second item relates a size to a constant; "
                                           "{} cannot be one",
                                           attributeName(attribute)));
    } else {
        if (toAttribute == NSLayoutAttributeNotAnAttribute)
            NSException::raise(NSInvalidArgumentException, "A constraint with a second item needs its attribute");
        // Width may relate to height, since both are sizes, but not to a position such as left.
        if (isSize(attribute) != isSize(toAttribute))
            NSException::raise(NSInvalidArgumentException,
                               fmt::format("A constraint cannot relate a size to a position ({} to {})",
                                           attributeName(attribute), attributeName(toAttribute)));
        // Positions must share an axis: top to centerY passes, left to top raises. Sizes skip this
        // check, so width may follow height.
        if (!isSize(attribute) && isVertical(attribute) != isVertical(toAttribute))
            NSException::raise(NSInvalidArgumentException,
                               fmt::format("A constraint cannot relate positions on different axes ({} to {})",
                                           attributeName(attribute), attributeName(toAttribute)));
    }
    // Passkey is private, so only this class and its friends can name it and reach the public
    // constructor that make_shared needs.
    return std::make_shared<NSLayoutConstraint>(Passkey{}, item, attribute, relation, toItem, toAttribute, multiplier,
                                                constant);
}

std::vector<std::shared_ptr<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, NSLayoutFormatOptions options, const NSLayoutMetrics& metrics,
    const NSLayoutViews& views) {
    VisualFormatParser parser(format, options, metrics, views);
    auto constraints = parser.parse();
    // On a malformed string parse answers nothing, and the parser's own description of the fault
    // becomes the exception reason.
    if (!constraints) NSException::raise(NSInvalidArgumentException, parser.errorDescription());
    return std::move(*constraints);
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    // An unchanged value requests no re-solve.
    if (constant == constant_) return;
    constant_ = constant;
    // false: only a constant changed, which the header says the next pass re-solves from the
    // current solution.
    changed(false);
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
    // The value is clamped before it is compared, so 0 becomes 1, and a priority already at 1
    // counts as unchanged.
    priority = std::clamp(priority, UILayoutPriority(1), UILayoutPriorityRequired);
    if (priority == priority_) return;
    priority_ = priority;
    // A priority change is reported as structural, unlike a constant change.
    changed(true);
}

void NSLayoutConstraint::changed(bool structure) {
    // A constraint that was never added, or whose owner has gone, has no one to notify.
    if (auto owner = owner_.lock()) owner->layoutConstraintsChanged(structure);
}

std::string NSLayoutConstraint::description() const {
    std::string text = fmt::format("<NSLayoutConstraint:{} ", static_cast<const void*>(this));
    if (!identifier_.empty()) text += fmt::format("'{}' ", identifier_);
    text += fmt::format("{}.{} {} ", itemName(firstItem()), attributeName(firstAttribute_), relationName(relation_));
    if (secondAttribute_ != NSLayoutAttributeNotAnAttribute) {
        text += fmt::format("{}.{}", itemName(secondItem()), attributeName(secondAttribute_));
        if (multiplier_ != 1) text += fmt::format(" * {}", multiplier_);
        // The sign is written apart from the magnitude: a constant of -8 gives "- 8", and a
        // constant of 0 is left out.
        if (constant_ != 0) text += fmt::format(" {} {}", constant_ < 0 ? '-' : '+', std::abs(constant_));
    } else {
        // A constraint with no second item shows its constant alone, as in "width == 70".
        text += fmt::format("{}", constant_);
    }
    // Only priorities below required are shown, as "@750".
    if (priority_ < UILayoutPriorityRequired) text += fmt::format(" @{}", priority_);
    return text + ">";
}
