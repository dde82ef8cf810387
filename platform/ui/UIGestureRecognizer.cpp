#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/UIView.h"

UIGestureRecognizer::~UIGestureRecognizer() = default;

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (touches_.empty()) return CGPointZero;
    CGPoint sum;
    for (const auto& touch : touches_) {
        const CGPoint p = touch->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    return CGPointMake(sum.x / double(touches_.size()), sum.y / double(touches_.size()));
}

// Recognizing a gesture takes its touches from the view: it hears that they
// were cancelled and gets no more of them.
void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    state_ = state;
    const bool recognized = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded;
    if (!recognized || !cancelsTouchesInView_) return;
    for (const auto& touch : UITouchSet(touches_)) {
        if (!touch->deliversToView()) continue;
        touch->setDeliversToView(false);
        if (!touch->viewSawBegin()) continue;
        touch->setViewSawBegin(false);
        if (auto view = touch->view()) view->touchesCancelled({touch}, nullptr);
    }
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {}

void UIGestureRecognizer::track(const UITouchSet& touches) {
    for (const auto& touch : touches)
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void UIGestureRecognizer::forget(const UITouchSet& touches) {
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [&](const UITouchPtr& t) {
                                      return std::find(touches.begin(), touches.end(), t) != touches.end();
                                  }),
                   touches_.end());
}

void UIGestureRecognizer::resetAfterGesture() {
    reset();
    state_ = UIGestureRecognizerStatePossible;
}
