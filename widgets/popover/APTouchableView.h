#pragma once
// APTouchableView: the full-size transparent view a shown popover lies on.
// A touch on it (outside the popover's content) is reported to its delegate
// (the popover controller), unless the touch lands on a pass-through view
// or one of its descendants, which then receives the touch as if the
// background were not there. With touch forwarding disabled it takes every
// touch itself. Main thread only; the delegate is held weakly.

#include <memory>
#include <vector>

#include "platform/ui/UIView.h"

class APTouchableView;

class APTouchableViewDelegate {
public:
    virtual ~APTouchableViewDelegate() = default;
    virtual void viewWasTouched(APTouchableView& view) = 0;
};

class APTouchableView final : public UIView {
public:
    using UIView::UIView;

    bool touchForwardingDisabled() const { return touchForwardingDisabled_; }
    void setTouchForwardingDisabled(bool disabled) { touchForwardingDisabled_ = disabled; }
    std::shared_ptr<APTouchableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<APTouchableViewDelegate>& delegate) { delegate_ = delegate; }
    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) { passthroughViews_ = std::move(views); }

    // True for a pass-through view and every descendant of one.
    bool isPassthroughView(const std::shared_ptr<UIView>& view) const;

    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    bool touchForwardingDisabled_ = false;
    std::weak_ptr<APTouchableViewDelegate> delegate_;
    std::vector<std::shared_ptr<UIView>> passthroughViews_;
    // Set while the views behind are asked, so that this view answers nothing then.
    bool testingHits_ = false;
};
