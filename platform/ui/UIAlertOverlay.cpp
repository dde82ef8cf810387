/*
 * Keeps one window at alert level holding a dimming view over the screen, with a stack of panels
 * in which only the top one is shown. push hides the previous top and shows the window on the
 * first panel, saving the key window. remove reveals the next panel and, on the last, hides the
 * window and gives key status back. place sizes and centres the top panel, and orientation and
 * keyboard notifications re-run it through relayout.
 */
#include "platform/ui/UIAlertOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

UIAlertOverlay& UIAlertOverlay::shared() {
    // Never destroyed: its window must not outlive the application at exit.
    static UIAlertOverlay* overlay = new UIAlertOverlay;
    // The observers capture this, so leaking the instance keeps those captures valid.
    return *overlay;
}

UIAlertOverlay::UIAlertOverlay() {
    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window_->setWindowLevel(UIWindowLevelAlert);
    window_->setBackgroundColor(UIColor::clearColor());
    window_->setOpaque(false);
    dimmingView_ = std::make_shared<UIView>(window_->bounds());
    dimmingView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    dimmingView_->setOpaque(false);
    window_->addSubview(dimmingView_);
    for (const char* name : {UIApplicationDidChangeStatusBarOrientationNotification, UIKeyboardWillShowNotification,
                             UIKeyboardWillHideNotification})
        observations_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [this](const NSNotification&) { relayout(); }));
}

void UIAlertOverlay::place() {
    // The dimming view is oriented to the status bar orientation before its bounds are read.
    window_->placeInInterfaceOrientation(*dimmingView_, UIApplication::sharedApplication()->statusBarOrientation());
    if (panels_.empty()) return;
    const auto& panel = panels_.back();
    CGRect bounds = dimmingView_->bounds();
    // Above the keyboard while it is up, so that typing into the panel stays in sight.
    auto keyboard = UIKeyboard::sharedKeyboard();
    if (keyboard->isVisible()) {
        const CGRect covered = CGRectIntersection(bounds, dimmingView_->convertRectFromView(keyboard->frame(), nullptr));
        // The usable height is cut to the keyboard's top edge, converted into the dimming view's
        // coordinates. It is clamped at zero if the keyboard covers everything.
        if (!CGRectIsEmpty(covered)) bounds.size.height = std::max<CGFloat>(0, CGRectGetMinY(covered) - bounds.origin.y);
    }
    // Only the top panel is sized and placed. Hidden panels below it are placed again when they
    // come back to the front.
    const CGSize size = panel->sizeThatFits(bounds.size);
    panel->setBounds(CGRectMake(0, 0, size.width, size.height));
    // Whole points keep the panel's text sharp.
    panel->setCenter(CGPointMake(std::round(CGRectGetMidX(bounds) - size.width / 2) + size.width / 2,
                                 std::round(CGRectGetMidY(bounds) - size.height / 2) + size.height / 2));
}

void UIAlertOverlay::push(const std::shared_ptr<UIView>& panel) {
    // A null or already stacked panel is ignored, so a panel appears once in the stack.
    if (!panel || contains(*panel)) return;
    if (!panels_.empty()) panels_.back()->setHidden(true);
    panels_.push_back(panel);
    dimmingView_->addSubview(panel);
    place();
    if (window_->isHidden()) {
        // The key window is saved only when the overlay first appears, so nested pushes keep the
        // original one.
        formerKeyWindow_ = UIApplication::sharedApplication()->keyWindow();
        window_->makeKeyAndVisible();
    }
}

void UIAlertOverlay::remove(const std::shared_ptr<UIView>& panel) {
    auto it = std::find(panels_.begin(), panels_.end(), panel);
    if (it == panels_.end()) return;
    const bool wasFront = it + 1 == panels_.end();
    panels_.erase(it);
    // The panel is detached only if it is still under the dimming view, leaving one moved
    // elsewhere untouched.
    if (panel->superview() == dimmingView_) panel->removeFromSuperview();
    if (!panels_.empty()) {
        // Removing a panel below the top leaves the visible panel and its placement as they were.
        if (wasFront) {
            panels_.back()->setHidden(false);
            place();
        }
        return;
    }
    window_->setHidden(true);
    // Key status returns only to a former window that still exists and is not hidden.
    if (auto former = formerKeyWindow_.lock(); former && !former->isHidden()) former->makeKeyWindow();
    formerKeyWindow_.reset();
}

void UIAlertOverlay::relayout() {
    if (!panels_.empty()) place();
}

bool UIAlertOverlay::contains(const UIView& panel) const {
    // Panels are matched by address, not by equality.
    return std::any_of(panels_.begin(), panels_.end(), [&](const auto& p) { return p.get() == &panel; });
}
