#pragma once
// PHBarProgressView: draws a progress value as a rounded horizontal bar: an
// outline, and a fill inset by 4 that grows from the left. Any change of its
// properties marks it for redraw. Main thread only.

#include <memory>

#include "platform/ui/UIView.h"
#include "widgets/progress/PHProgressIndicator.h"

class UIColor;

class PHBarProgressView final : public UIView, public PHProgressIndicator {
public:
    // The frame (0, 0, 120, 20).
    PHBarProgressView();
    explicit PHBarProgressView(CGRect frame);

    float progress() const override { return progress_; }
    void setProgress(float progress) override;
    const std::shared_ptr<UIColor>& lineColor() const { return lineColor_; }
    void setLineColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& progressRemainingColor() const { return progressRemainingColor_; }
    void setProgressRemainingColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& progressColor() const { return progressColor_; }
    void setProgressColor(std::shared_ptr<UIColor> color);

    void drawRect(CGRect rect) override;

private:
    float progress_ = 0;
    std::shared_ptr<UIColor> lineColor_;
    std::shared_ptr<UIColor> progressRemainingColor_;
    std::shared_ptr<UIColor> progressColor_;
};
