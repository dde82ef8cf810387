#pragma once
// The call-to-action button of the forms and alerts: a rounded two-colour
// vertical gradient behind the title, in the primary scheme (ctaType 0) or
// the secondary one (any other type), with colours from the site settings.
// While pressed the gradient turns upside down, so the darker colour sits on
// top and the button reads as pushed in.
//
// The gradient is a sublayer of the button's layer, kept to its bounds on
// every layout. Main thread only.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/UIButton.h"

class CAGradientLayer;
class UIColor;

class QDCustomButton : public UIButton {
public:
    QDCustomButton(CGRect frame, int ctaType);

    int ctaType() const { return ctaType_; }
    void setCtaType(int ctaType) { ctaType_ = ctaType; }
    const std::shared_ptr<CAGradientLayer>& gradient() const { return gradient_; }
    // Top colour first, then the bottom colour.
    const std::vector<std::shared_ptr<UIColor>>& gradientColors() const { return gradientColors_; }

    // Builds the gradient for the current type (again, after a nib set the type).
    void setupView();
    void awakeFromNib() override;
    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;

private:
    // The colours upside down: the pressed look.
    void highlightView();
    // The colours in their normal order.
    void clearHighlightView();

    std::atomic<int> ctaType_{0};
    std::shared_ptr<CAGradientLayer> gradient_;
    std::vector<std::shared_ptr<UIColor>> gradientColors_;
};
