#pragma once
// PHRoundProgressView: draws a progress value as a pie filling clockwise from
// twelve o'clock, or as a ring when annular. Any change of its properties
// marks it for redraw. Main thread only.

#include <memory>

#include "platform/ui/UIView.h"
#include "widgets/progress/PHProgressIndicator.h"

class UIColor;

class PHRoundProgressView final : public UIView, public PHProgressIndicator {
public:
    // The frame (0, 0, 37, 37).
    PHRoundProgressView();
    explicit PHRoundProgressView(CGRect frame);

    bool isAnnular() const { return annular_; }
    void setAnnular(bool annular);
    float progress() const override { return progress_; }
    void setProgress(float progress) override;
    const std::shared_ptr<UIColor>& progressTintColor() const { return progressTintColor_; }
    void setProgressTintColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& backgroundTintColor() const { return backgroundTintColor_; }
    void setBackgroundTintColor(std::shared_ptr<UIColor> color);

    void drawRect(CGRect rect) override;

private:
    bool annular_ = false;
    float progress_ = 0;
    std::shared_ptr<UIColor> progressTintColor_;
    std::shared_ptr<UIColor> backgroundTintColor_;
};
