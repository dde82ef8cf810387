/*
 * Routes touches that land on the popover background. A touch on the popover's content goes to
 * that content. A touch over a view in the host that is a pass-through view, or lies inside one,
 * goes to that view. Any other touch stays on the background, which reports it to the delegate.
 */
#include "widgets/popover/APTouchableView.h"

#include <algorithm>

bool APTouchableView::isPassthroughView(const std::shared_ptr<UIView>& view) const {
    for (auto candidate = view; candidate; candidate = candidate->superview()) {
        if (std::find(passthroughViews_.begin(), passthroughViews_.end(), candidate) != passthroughViews_.end())
            return true;
    }
    return false;
}

std::shared_ptr<UIView> APTouchableView::hitTest(CGPoint point, UIEvent* event) {
    if (testingHits_) return nullptr;
    auto self = sharedFromThis<UIView>();
    if (touchForwardingDisabled_) return self;
    auto hit = UIView::hitTest(point, event);
    if (hit != self) return hit;  // on the popover's content
    auto host = superview();
    if (!host) return hit;
    // The background covers its superview's bounds, so the point means the same there.
    testingHits_ = true;
    auto behind = host->hitTest(point, event);
    testingHits_ = false;
    // A null result from the host fails isPassthroughView, whose loop never runs, so the
    // background keeps the touch.
    return isPassthroughView(behind) ? behind : hit;
}

void APTouchableView::touchesBegan(const UITouchSet&, UIEvent*) {
    if (auto delegate = delegate_.lock()) delegate->viewWasTouched(*this);
}
