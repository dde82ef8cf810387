/*
 * Simulates the software keyboard as one shared object whose visible_ flag drives both its frame
 * and its notifications. update() decides from the key window's first responder and the topmost
 * presented controller whether to show or hide. show, hide and orientationChanged take begin and
 * end frames from dockedFrame and hiddenFrame for the status bar orientation and pass them to
 * announce. announce posts the will notifications at once and the did notifications from a main
 * run-loop timer after the slide duration, counting unfinished slides in animating_.
 */
#include "platform/ui/UIKeyboard.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

std::shared_ptr<UIKeyboard> UIKeyboard::sharedKeyboard() {
    // A function-local static builds the one instance on first call and returns it every time
    // after.
    static const auto keyboard = std::make_shared<UIKeyboard>();
    return keyboard;
}

CGRect UIKeyboard::dockedFrame(UIInterfaceOrientation orientation) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.size.width, h = screen.size.height;
    constexpr CGFloat portraitHeight = 264, landscapeHeight = 352;
    switch (orientation) {
        // Upside down, the interface's bottom is the screen's top, so the keyboard sits at y 0.
        case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, 0, w, portraitHeight);
        // The interface's bottom is the screen's right edge in landscape left, its left edge in landscape right.
        case UIInterfaceOrientationLandscapeLeft: return CGRectMake(w - landscapeHeight, 0, landscapeHeight, h);
        case UIInterfaceOrientationLandscapeRight: return CGRectMake(0, 0, landscapeHeight, h);
        // Portrait and any other value, 0 or an unknown number included, dock at the screen's
        // bottom. Example: with 768×1024 screen bounds this is (0, 760, 768, 264).
        default: return CGRectMake(0, h - portraitHeight, w, portraitHeight);
    }
}

CGRect UIKeyboard::hiddenFrame(UIInterfaceOrientation orientation) {
    // The docked frame is moved just past the edge it docks to, keeping its size, so a slide moves
    // along one axis only.
    CGRect frame = dockedFrame(orientation);
    const CGRect screen = UIScreen::mainScreen()->bounds();
    switch (orientation) {
        case UIInterfaceOrientationPortraitUpsideDown: frame.origin.y = -frame.size.height; break;
        case UIInterfaceOrientationLandscapeLeft: frame.origin.x = screen.size.width; break;
        case UIInterfaceOrientationLandscapeRight: frame.origin.x = -frame.size.width; break;
        // Example: portrait on 768×1024 moves y from 760 to 1024, just below the screen.
        default: frame.origin.y = screen.size.height; break;
    }
    return frame;
}

CGRect UIKeyboard::frame() const {
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    // The frame is worked out afresh from the current orientation on each call, not stored.
    return visible_ ? dockedFrame(orientation) : hiddenFrame(orientation);
}

void UIKeyboard::update() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto responder = window ? window->firstResponder() : nullptr;
    // A first responder that needs typing always shows the keyboard; show() returns early when
    // already visible, so repeated updates post nothing.
    if (responder && responder->requiresSoftwareKeyboard()) {
        show();
        return;
    }
    if (!visible_) return;
    // A form sheet may keep the keyboard up between its fields.
    if (window && window->rootViewController()) {
        auto top = window->rootViewController();
        while (top->presentedViewController()) top = top->presentedViewController();
        if (top->modalPresentationStyle() == UIModalPresentationFormSheet && top->disablesAutomaticKeyboardDismissal())
            return;
    }
    hide();
}

void UIKeyboard::show() {
    if (visible_) return;
    // visible_ changes before anything is posted, so observers of the will notifications already
    // see the new isVisible() and frame().
    visible_ = true;
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    announce(UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, hiddenFrame(orientation),
             dockedFrame(orientation));
}

void UIKeyboard::hide() {
    if (!visible_) return;
    visible_ = false;
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    announce(UIKeyboardWillHideNotification, UIKeyboardDidHideNotification, dockedFrame(orientation),
             hiddenFrame(orientation));
}

void UIKeyboard::orientationChanged(UIInterfaceOrientation from, UIInterfaceOrientation to) {
    // A hidden keyboard or an unchanged orientation posts nothing; a rotation is announced as a
    // fresh show from the new orientation's hidden frame, with no hide for the old one.
    if (!visible_ || from == to) return;
    announce(UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, hiddenFrame(to), dockedFrame(to));
}

void UIKeyboard::announce(const char* will, const char* did, CGRect begin, CGRect end) {
    // One dictionary serves both phases, so the did notifications carry the same frames as the
    // will ones; the curve is always 0.
    const Value info = Value::dictionary({
        {UIKeyboardFrameBeginUserInfoKey, Value(NSValue::valueWithCGRect(begin))},
        {UIKeyboardFrameEndUserInfoKey, Value(NSValue::valueWithCGRect(end))},
        {UIKeyboardAnimationDurationUserInfoKey, Value(kAnimationDuration)},
        {UIKeyboardAnimationCurveUserInfoKey, Value(0)},
    });
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIKeyboardWillChangeFrameNotification, nullptr, info);
    center->postNotificationName(will, nullptr, info);
    // Counted before the timer is made, so isAnimating() holds from the will notifications until
    // the matching did ones; overlapping slides each add one.
    ++animating_;
    // The timer's block holds the keyboard weakly and skips the did notifications once it is gone.
    std::weak_ptr<UIKeyboard> weak = sharedKeyboard();
    auto timer = NSTimer::timerWithTimeInterval(kAnimationDuration, false, [weak, did, info](const std::shared_ptr<NSTimer>&) {
        auto keyboard = weak.lock();
        if (!keyboard) return;
        --keyboard->animating_;
        auto center = NSNotificationCenter::defaultCenter();
        center->postNotificationName(UIKeyboardDidChangeFrameNotification, nullptr, info);
        center->postNotificationName(did, nullptr, info);
    });
    // Added in the common modes, so the timer fires in any mode the run loop counts as common, not
    // only the default one.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
}
