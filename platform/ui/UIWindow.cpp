/*
 * Keeps a window hidden until it is shown, and reports each show, hide and level change of a
 * visible window to the shared application, which also tracks the key window and first responder.
 * The root view controller's view becomes the bottom subview, turned and sized for the status bar
 * orientation, with appearance transitions sent only while the window is visible. Points and rects
 * cross between windows through screen coordinates. sendEvent hands this window's touches first to
 * gesture recognizers, then to views, each grouped and split by phase, and finally resets
 * recognizers whose gesture is over.
 */
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"

// The default frame is the main screen's bounds.
UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

// The base setHidden is used, so the application hears nothing while the window is being built.
UIWindow::UIWindow(CGRect frame) : UIView(frame) { UIView::setHidden(true); }

UIWindow::~UIWindow() = default;

void UIWindow::setWindowLevel(UIWindowLevel level) {
    windowLevel_ = level;
    // Only a visible window is reported; a hidden one just stores its new level.
    if (!isHidden()) UIApplication::sharedApplication()->windowVisibilityChanged(*this);
}

void UIWindow::setHidden(bool hidden) {
    // A repeated value does nothing, so appearance transitions are never sent twice.
    if (hidden == isHidden()) return;
    // Showing unhides and reports the window before the root controller appears; hiding makes the
    // controller disappear while the window is still visible, then hides and reports it.
    if (!hidden) {
        UIView::setHidden(false);
        UIApplication::sharedApplication()->windowVisibilityChanged(*this);
        showRootController(true);
    } else {
        showRootController(false);
        UIView::setHidden(true);
        UIApplication::sharedApplication()->windowVisibilityChanged(*this);
    }
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

// sharedFromThis needs the window to be owned by a shared_ptr.
void UIWindow::makeKeyWindow() { UIApplication::sharedApplication()->setKeyWindow(sharedFromThis<UIWindow>()); }

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    // Setting the same controller again does nothing, so its view is not removed and reinserted.
    if (controller == rootViewController_) return;
    auto old = rootViewController_;
    const bool visible = !isHidden();
    if (old) {
        // The old controller gets disappear transitions only if the window is visible, and its
        // view is removed only if loaded.
        if (visible) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    rootViewController_ = controller;
    if (!controller) return;
    auto view = controller->view();
    // The view is placed for the current status bar orientation before it is inserted.
    placeInInterfaceOrientation(*view, UIApplication::sharedApplication()->statusBarOrientation());
    if (visible) controller->beginAppearanceTransition(true, false);
    // Index 0 puts the root view beneath every other subview.
    insertSubview(view, 0);
    if (visible) {
        // Layout runs before the appear transition ends, so the controller finishes appearing with
        // its view laid out.
        layoutIfNeeded();
        controller->endAppearanceTransition();
    }
}

void UIWindow::showRootController(bool visible) {
    auto root = rootViewController_;
    if (!root) return;
    root->beginAppearanceTransition(visible, false);
    if (visible) layoutIfNeeded();
    root->endAppearanceTransition();
}

// Swaps width and height when the orientation's shape disagrees with the window's: a 320×480
// window in landscape gives landscape true, wide false, so 480×320.
CGSize UIWindow::interfaceSize(UIInterfaceOrientation orientation) const {
    const CGSize size = bounds().size;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const bool wide = size.width > size.height;
    return landscape == wide ? size : CGSizeMake(size.height, size.width);
}

void UIWindow::placeInInterfaceOrientation(UIView& view, UIInterfaceOrientation orientation) const {
    // Portrait and any other orientation keep angle 0.
    double angle = 0;
    switch (orientation) {
        case UIInterfaceOrientationLandscapeLeft: angle = -M_PI_2; break;
        case UIInterfaceOrientationLandscapeRight: angle = M_PI_2; break;
        case UIInterfaceOrientationPortraitUpsideDown: angle = M_PI; break;
        default: break;
    }
    const CGSize size = interfaceSize(orientation);
    const CGRect b = bounds();
    CGAffineTransform turn = CGAffineTransformMakeRotation(angle);
    // Exact quarter turns: no rounding dust in the matrix.
    turn.a = std::round(turn.a);
    turn.b = std::round(turn.b);
    turn.c = std::round(turn.c);
    turn.d = std::round(turn.d);
    view.setTransform(turn);
    // Bounds take the interface size and the center is the window's midpoint, so with the quarter
    // turn a 480×320 landscape view covers a 320×480 window.
    view.setBounds(CGRectMake(0, 0, size.width, size.height));
    view.setCenter(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)));
}

// Conversion between windows goes through the screen.

CGPoint UIWindow::convertPointToWindow(CGPoint point, const UIWindow* window) const {
    // Into screen space through this window's transform, then out through the inverse of the
    // other's; a null window means the screen itself.
    const CGPoint onScreen = CGPointApplyAffineTransform(point, transformToScreen());
    return window ? CGPointApplyAffineTransform(onScreen, CGAffineTransformInvert(window->transformToScreen())) : onScreen;
}

CGPoint UIWindow::convertPointFromWindow(CGPoint point, const UIWindow* window) const {
    const CGPoint onScreen = window ? CGPointApplyAffineTransform(point, window->transformToScreen()) : point;
    return CGPointApplyAffineTransform(onScreen, CGAffineTransformInvert(transformToScreen()));
}

// The two transforms are combined first and applied once; the result is the bounding box of the
// transformed rect.
CGRect UIWindow::convertRectToWindow(CGRect rect, const UIWindow* window) const {
    CGAffineTransform t = transformToScreen();
    if (window) t = CGAffineTransformConcat(t, CGAffineTransformInvert(window->transformToScreen()));
    return CGRectApplyAffineTransform(rect, t);
}

CGRect UIWindow::convertRectFromWindow(CGRect rect, const UIWindow* window) const {
    // The reverse path: from the other window (or the screen, when null) to the screen, then into
    // this window.
    CGAffineTransform t = window ? window->transformToScreen() : CGAffineTransformIdentity;
    return CGRectApplyAffineTransform(rect, CGAffineTransformConcat(t, CGAffineTransformInvert(transformToScreen())));
}

// First responder.

void UIWindow::setFirstResponder(const std::shared_ptr<UIResponder>& responder) {
    // Setting the same responder again sends no notice; the application is told only while
    // responderHandOver_ is zero.
    if (firstResponder_.lock() == responder) return;
    firstResponder_ = responder;
    if (responderHandOver_ == 0) UIApplication::sharedApplication()->firstResponderChanged(*this);
}

void UIWindow::resignFirstResponderWithin(const UIView& view) {
    auto responder = firstResponder();
    if (!responder) return;
    // A responder that is not a view counts by its controller's view, and only if that view is
    // loaded; anything else is left alone.
    auto responderView = std::dynamic_pointer_cast<UIView>(responder);
    if (!responderView) {
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(responder))
            responderView = controller->isViewLoaded() ? controller->view() : nullptr;
    }
    if (!responderView || !responderView->isDescendantOfView(&view)) return;
    responder->resignFirstResponder();
    // If the responder is still first after resigning, the window clears it itself, so none
    // remains inside the view.
    if (firstResponder() == responder) setFirstResponder(nullptr);
}

// The responder chain runs from the window to the application.
std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

// Touches.

void UIWindow::sendEvent(UIEvent& event) {
    const UITouchSet touches = event.touchesForWindow(this);
    // With no touches for this window, neither recognizers nor views hear anything.
    if (touches.empty()) return;
    // Recognizers first, each with the touches it follows, in phase order.
    std::vector<std::pair<UIGestureRecognizerPtr, UITouchSet>> byRecognizer;
    for (const auto& touch : touches) {
        auto recognizers = touch->gestureRecognizers();
        // Filtering happens only when a touch begins; later phases use the list stored on the
        // touch, which is written back only if something was removed.
        if (touch->phase() == UITouchPhaseBegan) {
            // A recognizer that is off, settled, or whose delegate turns the
            // touch away never follows it.
            const auto before = recognizers.size();
            recognizers.erase(std::remove_if(recognizers.begin(), recognizers.end(),
                                             [&](const UIGestureRecognizerPtr& r) {
                                                 return !r->acceptsTouches() || !r->shouldReceiveTouch(*touch);
                                             }),
                              recognizers.end());
            if (recognizers.size() != before)
                touch->setGestureRecognizers({recognizers.begin(), recognizers.end()});
        }
        for (const auto& recognizer : recognizers) {
            // Off, or taken from its view during the gesture: it hears no more.
            if (!recognizer->isEnabled() || !recognizer->view()) continue;
            auto it = std::find_if(byRecognizer.begin(), byRecognizer.end(),
                                   [&](const auto& entry) { return entry.first == recognizer; });
            // Groups keep first-seen order, so delivery order follows the order of the touches.
            if (it == byRecognizer.end()) byRecognizer.push_back({recognizer, {touch}});
            else it->second.push_back(touch);
        }
    }
    for (auto& [recognizer, theirs] : byRecognizer) {
        // One touch has one phase, so it lands in exactly one of these lists per recognizer.
        for (UITouchPhase phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
            UITouchSet inPhase;
            for (const auto& touch : theirs)
                if (touch->phase() == phase) inPhase.push_back(touch);
            if (inPhase.empty()) continue;
            // New touches are tracked before the acceptsTouches check, so a recognizer that no
            // longer accepts still counts them until forget drops them at their end.
            if (phase == UITouchPhaseBegan) recognizer->track(inPhase);
            // Settled recognizers (or ones holding a result) hear no more.
            if (!recognizer->acceptsTouches()) continue;
            switch (phase) {
                case UITouchPhaseBegan:
                    recognizer->touchesBegan(inPhase, &event);
                    break;
                case UITouchPhaseMoved: recognizer->touchesMoved(inPhase, &event); break;
                case UITouchPhaseEnded: recognizer->touchesEnded(inPhase, &event); break;
                default: recognizer->touchesCancelled(inPhase, &event); break;
            }
        }
    }
    // Then the views, grouped by view, for the touches no recognizer took.
    std::vector<std::pair<UIViewPtr, UITouchSet>> byView;
    for (const auto& touch : touches) {
        auto view = touch->view();
        if (!view || !touch->deliversToView()) continue;
        // A view never hears moved, ended or cancelled for a touch whose began it did not receive.
        if (touch->phase() != UITouchPhaseBegan && !touch->viewSawBegin()) continue;
        auto it = std::find_if(byView.begin(), byView.end(), [&](const auto& entry) { return entry.first == view; });
        if (it == byView.end()) byView.push_back({view, {touch}});
        else it->second.push_back(touch);
    }
    for (auto& entry : byView) {
        const auto& view = entry.first;
        const auto& theirs = entry.second;
        for (UITouchPhase phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
            UITouchSet inPhase;
            for (const auto& touch : theirs) {
                if (touch->phase() != phase || !touch->deliversToView()) continue;
                if (phase == UITouchPhaseBegan) {
                    // A view without multiple touch hears only its first finger.
                    if (!view->isMultipleTouchEnabled()) {
                        // Example: with one finger already delivered to a view without multiple
                        // touch, a second finger landing on it finds busy true and is cut off for
                        // good; of two fingers beginning together, the second is cut off because
                        // inPhase already holds the first.
                        const bool busy = std::any_of(event.allTouches().begin(), event.allTouches().end(),
                                                      [&](const UITouchPtr& other) {
                                                          return other != touch && other->view() == view &&
                                                                 other->viewSawBegin();
                                                      });
                        if (busy || !inPhase.empty()) {
                            touch->setDeliversToView(false);
                            continue;
                        }
                    }
                    // Marked so later phases of this touch pass the check when views are grouped.
                    touch->setViewSawBegin(true);
                }
                inPhase.push_back(touch);
            }
            if (inPhase.empty()) continue;
            switch (phase) {
                case UITouchPhaseBegan: view->touchesBegan(inPhase, &event); break;
                case UITouchPhaseMoved: view->touchesMoved(inPhase, &event); break;
                case UITouchPhaseEnded: view->touchesEnded(inPhase, &event); break;
                default: view->touchesCancelled(inPhase, &event); break;
            }
        }
    }
    // Recognizers whose touches are all gone start afresh once their gesture is over.
    for (auto& [recognizer, theirs] : byRecognizer) {
        UITouchSet finished;
        for (const auto& touch : theirs)
            if (touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled) finished.push_back(touch);
        // Ended and cancelled touches leave the recognizer's tracked set.
        recognizer->forget(finished);
        const auto state = recognizer->state();
        // Reset only with no touches left and a final state; a recognizer mid-gesture, or with
        // fingers still down, keeps its state.
        if (recognizer->trackedTouches().empty() &&
            (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
             state == UIGestureRecognizerStateFailed))
            recognizer->resetAfterGesture();
    }
}
