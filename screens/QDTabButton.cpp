/*
 * A custom-type UIButton with two colour pairs and an active flag. Every setter stores its value
 * and calls updateColors, which rewrites the normal-state background image and title colour, so
 * any change shows at once. drawRect masks the layer to round only the top corners, and takes the
 * shape from the current bounds on each draw.
 */
#include "screens/QDTabButton.h"

#include "platform/graphics/CAShapeLayer.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "screens/UIImage+FromColor.h"

namespace {
// Used for both radii of the rounded top corners.
constexpr CGFloat kCornerRadius = 10;
}

QDTabButton::QDTabButton(CGRect frame)
    : UIButton(frame, UIButtonTypeCustom),
      activeBackgroundColor_(UIColor::whiteColor()),
      activeTextColor_(UIColor::whiteColor()),
      inactiveBackgroundColor_(UIColor::whiteColor()) {
    // Applies the inactive colours, since active_ starts false.
    updateColors();
}

void QDTabButton::setActive(bool active) {
    active_ = active;
    updateColors();
}

void QDTabButton::setActiveBackgroundColor(std::shared_ptr<UIColor> color) {
    activeBackgroundColor_ = std::move(color);
    updateColors();
}

void QDTabButton::setActiveTextColor(std::shared_ptr<UIColor> color) {
    activeTextColor_ = std::move(color);
    updateColors();
}

void QDTabButton::setInactiveBackgroundColor(std::shared_ptr<UIColor> color) {
    inactiveBackgroundColor_ = std::move(color);
    updateColors();
}

void QDTabButton::setInactiveTextColor(std::shared_ptr<UIColor> color) {
    inactiveTextColor_ = std::move(color);
    updateColors();
}

void QDTabButton::updateColors() {
    const auto& background = active_ ? activeBackgroundColor_ : inactiveBackgroundColor_;
    // The background is set as a one-colour image for the normal state, rather than as the view's
    // background colour.
    setBackgroundImage(UIImageFromColor::imageWithColor(background), UIControlStateNormal);
    setTitleColor(active_ ? activeTextColor_ : inactiveTextColor_, UIControlStateNormal);
}

void QDTabButton::drawRect(CGRect rect) {
    UIButton::drawRect(rect);
    // The mask is rebuilt on every draw so it follows any change of bounds. The bottom corners
    // stay square.
    auto mask = std::make_shared<CAShapeLayer>();
    mask->setFrame(bounds());
    mask->setPath(UIBezierPath::bezierPathWithRoundedRect(bounds(), UIRectCornerTopLeft | UIRectCornerTopRight,
                                                          CGSizeMake(kCornerRadius, kCornerRadius))
                      ->CGPath());
    layer()->setMask(mask);
}
