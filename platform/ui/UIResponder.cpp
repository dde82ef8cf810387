/*
 * Implements first-responder hand-over and the default touch forwarding for responders. The first
 * responder is held by the window that responderWindow returns, and becomeFirstResponder asks the
 * current holder to resign before installing itself. The default touch handlers forward to
 * nextResponder and then, for views, report the phase to a process-wide observer set with
 * UIViewSetTouchObserver.
 */
#include "platform/ui/UIResponder.h"

#include <atomic>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewTouchObserver.h"
#include "platform/ui/UIWindow.h"

namespace {

std::atomic<UIViewTouchObserver> touchObserver{nullptr};

// After the responder's own handling: a view's touches go to the observer.
void tellTouchObserver(UIResponder& responder, UIViewTouchPhase phase, const UITouchSet& touches, UIEvent* event) {
    const UIViewTouchObserver observer = touchObserver.load();
    if (!observer) return;
    // Only views are reported. Because this runs after forwarding up the chain, an ancestor view's
    // report comes before its descendant's.
    if (auto* view = dynamic_cast<UIView*>(&responder)) observer(*view, phase, touches, event);
}

}  // namespace

void UIViewSetTouchObserver(UIViewTouchObserver observer) { touchObserver.store(observer); }

UIResponder::~UIResponder() = default;

bool UIResponder::isFirstResponder() const {
    auto window = responderWindow();
    return window && window->firstResponder().get() == this;
}

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto window = responderWindow();
    auto self = sharedFromThis<UIResponder>();
    if (!window || !self) return false;
    if (auto current = window->firstResponder()) {
        if (!current->canResignFirstResponder()) return false;
        // The window counts the hand-over while the old responder resigns.
        ++window->responderHandOver_;
        const bool resigned = current->resignFirstResponder();
        --window->responderHandOver_;
        // The resigning responder may have refused, or handed the focus elsewhere.
        if (!resigned || window->firstResponder()) {
            if (!window->firstResponder()) UIApplication::sharedApplication()->firstResponderChanged(*window);
            return false;
        }
    }
    window->setFirstResponder(self);
    return true;
}

bool UIResponder::resignFirstResponder() {
    auto window = responderWindow();
    // Clears only the window's own first responder, and reports success even when this one was not
    // first.
    if (window && window->firstResponder().get() == this) window->setFirstResponder(nullptr);
    return true;
}

void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
    tellTouchObserver(*this, UIViewTouchPhase::began, touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
    tellTouchObserver(*this, UIViewTouchPhase::moved, touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
    tellTouchObserver(*this, UIViewTouchPhase::ended, touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}
