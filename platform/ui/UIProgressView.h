#pragma once
// UIProgressView: a thin bar that fills from the left with progress 0 to 1
// (values outside are clamped). The default style is 9 points high with a
// light track; the bar style suits toolbars. setProgress(animated) moves the
// fill over 0.25 s on the run loop's clock. Made with std::make_shared;
// main thread only.

#include <memory>

#include "platform/ui/UIView.h"

class UIColor;
class UIImage;

enum UIProgressViewStyle : long {
    UIProgressViewStyleDefault,
    UIProgressViewStyleBar,
};

class UIProgressView : public UIView {
public:
    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyleDefault);
    explicit UIProgressView(CGRect frame);
    ~UIProgressView() override;

    UIProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(UIProgressViewStyle style);
    float progress() const { return progress_; }
    void setProgress(float progress);
    void setProgress(float progress, bool animated);
    // The progress shown now (between the old and new value while animating).
    float displayedProgress() const;

    const std::shared_ptr<UIColor>& progressTintColor() const { return progressTintColor_; }
    void setProgressTintColor(const std::shared_ptr<UIColor>& color);
    const std::shared_ptr<UIColor>& trackTintColor() const { return trackTintColor_; }
    void setTrackTintColor(const std::shared_ptr<UIColor>& color);
    const std::shared_ptr<UIImage>& progressImage() const { return progressImage_; }
    void setProgressImage(const std::shared_ptr<UIImage>& image);
    const std::shared_ptr<UIImage>& trackImage() const { return trackImage_; }
    void setTrackImage(const std::shared_ptr<UIImage>& image);

    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    UIProgressViewStyle style_ = UIProgressViewStyleDefault;
    float progress_ = 0;
    float animationFrom_ = 0;
    double animationStart_ = -1;
    std::shared_ptr<UIColor> progressTintColor_;
    std::shared_ptr<UIColor> trackTintColor_;
    std::shared_ptr<UIImage> progressImage_;
    std::shared_ptr<UIImage> trackImage_;
};

using UIProgressViewPtr = std::shared_ptr<UIProgressView>;
