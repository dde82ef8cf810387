#pragma once
// A button whose natural size is its content's plus fixed extra points, so
// that constraint layout gives small header buttons a larger touch area.
// Negative extras shrink it. Main thread only (the extras may be read from any thread).

#include <atomic>

#include "platform/ui/UIButton.h"

class QDBiggerButton : public UIButton {
public:
    using UIButton::UIButton;

    int extraWidth() const { return extraWidth_; }
    void setExtraWidth(int extraWidth) { extraWidth_ = extraWidth; }
    int extraHeight() const { return extraHeight_; }
    void setExtraHeight(int extraHeight) { extraHeight_ = extraHeight; }

    CGSize intrinsicContentSize() const override;

private:
    std::atomic<int> extraWidth_{0};
    std::atomic<int> extraHeight_{0};
};
