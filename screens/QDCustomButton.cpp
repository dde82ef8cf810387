/*
 * Draws the button's background as a gradient sublayer whose two colours come from the shared
 * configuration, chosen by ctaType. setupView builds the layer and sets the normal colour order.
 * setHighlighted swaps the order while the button is pressed and restores it on release.
 * layoutSubviews keeps the layer's frame equal to the button's bounds.
 */
#include "screens/QDCustomButton.h"

#include "common/QDConfiguration.h"
#include "platform/graphics/CAGradientLayer.h"
#include "platform/graphics/UIColor.h"

QDCustomButton::QDCustomButton(CGRect frame, int ctaType) : UIButton(frame), ctaType_(ctaType) { setupView(); }

void QDCustomButton::awakeFromNib() {
    UIButton::awakeFromNib();
    setupView();
}

void QDCustomButton::setupView() {
    const auto& configuration = QDConfiguration::sharedConfiguration();
    // Type 0 picks the primary colour names; any other value picks the secondary ones.
    const bool primary = ctaType_ == 0;
    gradientColors_ = {
        configuration->colorConfigValueForName(primary ? "colorButtonPrimaryHighlight" : "colorButtonSecondaryHighlight"),
        configuration->colorConfigValueForName(primary ? "colorButtonPrimaryShadow" : "colorButtonSecondaryShadow")};
    // A second set-up (from a nib) replaces the first gradient rather than stacking another.
    if (gradient_) gradient_->removeFromSuperlayer();
    gradient_ = CAGradientLayer::layer();
    gradient_->setBorderWidth(1.0);
    gradient_->setCornerRadius(3.0);
    if (auto border = configuration->colorConfigValueForName("colorButtonBorder")) gradient_->setBorderColor(border->CGColor());
    gradient_->setFrame(layer()->bounds());
    // Stops at both ends, so the blend spans the full height.
    gradient_->setLocations({0.0, 1.0});
    clearHighlightView();
    // Behind the title and image, whose layers are already in place.
    layer()->insertSublayer(gradient_, 0);
}

void QDCustomButton::layoutSubviews() {
    UIButton::layoutSubviews();
    if (gradient_) gradient_->setFrame(layer()->bounds());
}

void QDCustomButton::setHighlighted(bool highlighted) {
    if (highlighted)
        highlightView();
    else
        clearHighlightView();
    UIButton::setHighlighted(highlighted);
}

void QDCustomButton::highlightView() {
    // Shadow colour first, so the darker end is drawn on top.
    if (gradient_) gradient_->setColors({gradientColors_[1]->CGColor(), gradientColors_[0]->CGColor()});
}

void QDCustomButton::clearHighlightView() {
    if (gradient_) gradient_->setColors({gradientColors_[0]->CGColor(), gradientColors_[1]->CGColor()});
}
