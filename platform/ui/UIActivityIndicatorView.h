#pragma once
// UIActivityIndicatorView: the spinning wheel of twelve spokes that shows
// work in progress. Large white (37 points), white or grey (20 points); the
// spokes turn once a second while animating, drawn from the run loop's clock
// at each render, so no timer runs. Hidden while stopped unless
// hidesWhenStopped is off. Made with std::make_shared; main thread only.

#include <memory>

#include "platform/ui/UIView.h"

class UIColor;

enum UIActivityIndicatorViewStyle : long {
    UIActivityIndicatorViewStyleWhiteLarge,
    UIActivityIndicatorViewStyleWhite,
    UIActivityIndicatorViewStyleGray,
};

class UIActivityIndicatorView : public UIView {
public:
    // Sized for the style, at the origin.
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    explicit UIActivityIndicatorView(CGRect frame);
    ~UIActivityIndicatorView() override;

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    // The spokes' colour; nullptr: the style's.
    std::shared_ptr<UIColor> color() const;
    void setColor(const std::shared_ptr<UIColor>& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override { return sizeThatFits(CGSizeZero); }

private:
    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyleWhite;
    std::shared_ptr<UIColor> color_;
    double startTime_ = 0;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

using UIActivityIndicatorViewPtr = std::shared_ptr<UIActivityIndicatorView>;
