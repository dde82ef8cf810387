/*
 * Implements the single overlay window that holds the alert panels. It is made once and kept for
 * the whole run, and it turns itself to the status-bar orientation on every orientation-change
 * notification and again before each panel is added. Panels are stacked as subviews, and only the
 * front one takes touches. The first panel added shows the window, remembers the key window of the
 * moment and makes the overlay key. removeView takes off a panel together with any background
 * picture directly under it, and when nothing remains it hides the window and hands key status
 * back. drawRect adds a radial vignette over the grey fill only when asked and when no background
 * picture is waiting.
 */
#include "screens/BlockBackground.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScreen.h"

// The lambda runs once, through function-local static initialisation. Its observer holds only a
// weak pointer, so the notification callback never keeps the window alive itself. The first
// setRotation makes the very first frame match the current orientation.
std::shared_ptr<BlockBackground> BlockBackground::sharedInstance() {
    // Never destroyed: the window must not outlive the application at exit.
    static std::shared_ptr<BlockBackground>* instance = [] {
        // The constructor is private, so std::make_shared cannot reach it; a plain new wrapped in
        // a shared_ptr is used instead.
        auto* made = new std::shared_ptr<BlockBackground>(new BlockBackground);
        std::weak_ptr<BlockBackground> weak = *made;
        (*made)->rotationObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIApplicationDidChangeStatusBarOrientationNotification, nullptr, nullptr, [weak](const NSNotification&) {
                if (auto overlay = weak.lock()) overlay->setRotation();
            });
        (*made)->setRotation();
        return made;
    }();
    return *instance;
}

BlockBackground::BlockBackground() : UIWindow(UIScreen::mainScreen()->bounds()) {
    setWindowLevel(UIWindowLevelStatusBar);
    setHidden(true);
    setUserInteractionEnabled(false);
    setOpaque(false);
    setBackgroundColor(UIColor::colorWithWhite(0.4, 0.5));
}

void BlockBackground::setVignetteBackground(bool vignette) {
    // Redraws only on a real change.
    if (vignette == vignetteBackground_) return;
    vignetteBackground_ = vignette;
    setNeedsDisplay();
}

void BlockBackground::setRotation() {
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Example: a 320×480 screen in landscape gives h > w, so the values swap to w=480, h=320. The
    // frame becomes 480×320, is rotated by ±90° and is centred at (160, 240), which covers the
    // 320×480 screen.
    CGFloat w = screen.size.width, h = screen.size.height;
    // w and h end as the interface's width and height.
    const bool landscape =
        orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
    // If the screen already reports interface dimensions, no swap happens, so the test holds
    // either way.
    if (landscape ? h > w : w > h) std::swap(w, h);
    // The transform is reset before setFrame because a frame set under a rotation would not be the
    // plain rectangle given.
    setTransform(CGAffineTransformIdentity);
    setFrame(CGRectMake(screen.origin.x, screen.origin.y, w, h));
    // Every case centres the window on the middle of the screen; only the rotation differs.
    switch (orientation) {
        case UIInterfaceOrientationLandscapeLeft:
            setTransform(CGAffineTransformMakeRotation(-M_PI_2));
            setCenter(CGPointMake(h / 2, w / 2));
            break;
        case UIInterfaceOrientationLandscapeRight:
            setTransform(CGAffineTransformMakeRotation(M_PI_2));
            setCenter(CGPointMake(h - h / 2, w / 2));
            break;
        case UIInterfaceOrientationPortraitUpsideDown:
            setTransform(CGAffineTransformMakeRotation(M_PI));
            setCenter(CGPointMake(w / 2, h - h / 2));
            break;
        default:
            setCenter(CGPointMake(w / 2, h / 2));
            break;
    }
    // Lays out at once, so that panels measured right after this see the turned bounds.
    setNeedsLayout();
    layoutIfNeeded();
}

std::shared_ptr<UIView> BlockBackground::frontSubview() const {
    const auto& views = subviews();
    return views.empty() ? nullptr : views.back();
}

void BlockBackground::addToMainWindow(const std::shared_ptr<UIView>& view) {
    setRotation();
    // A null view, or one already on the overlay, gets only the re-rotation.
    if (!view || view->superview().get() == this) return;
    // Only the first panel runs this. Alpha starts at 0 so that QDAlertView::show can fade the
    // overlay in.
    if (isHidden()) {
        previousKeyWindow_ = UIApplication::sharedApplication()->keyWindow();
        setAlpha(0);
        setHidden(false);
        makeKeyWindow();
    }
    // Only the newest panel takes touches.
    setUserInteractionEnabled(true);
    // The panel that was in front stops taking touches before the new one covers it.
    if (auto front = frontSubview()) front->setUserInteractionEnabled(false);
    // A waiting background picture goes in just under the new panel and is used only once.
    if (backgroundImage_) {
        auto picture = std::make_shared<UIImageView>(bounds());
        picture->setImage(backgroundImage_);
        picture->setContentMode(UIViewContentModeScaleToFill);
        addSubview(picture);
        backgroundImage_ = nullptr;
    }
    addSubview(view);
}

void BlockBackground::removeView(const std::shared_ptr<UIView>& view) {
    if (!view || view->superview().get() != this) return;
    view->removeFromSuperview();
    // The background picture under it goes with it.
    if (auto front = std::dynamic_pointer_cast<UIImageView>(frontSubview())) front->removeFromSuperview();
    // Whatever is now in front, normally the previous panel, takes touches again.
    if (auto front = frontSubview()) {
        front->setUserInteractionEnabled(true);
        return;
    }
    // Nothing left: no invisible window may stay behind to catch touches or typing.
    setUserInteractionEnabled(false);
    setHidden(true);
    // Key status goes back only if that earlier window still exists and is visible.
    if (auto previous = previousKeyWindow_.lock(); previous && !previous->isHidden()) previous->makeKeyWindow();
    previousKeyWindow_.reset();
}

// This is called before removeView, so the counts still include the leaving panel. [panel] or
// [picture, panel] counts as the last panel, while [panel, panel] does not.
void BlockBackground::reduceAlphaIfEmpty() {
    const auto& views = subviews();
    const bool lastPanel =
        views.size() == 1 || (views.size() == 2 && std::dynamic_pointer_cast<UIImageView>(views.front()) != nullptr);
    if (!lastPanel) return;
    setAlpha(0);
    setUserInteractionEnabled(false);
}

// Background pictures are image views and are skipped.
std::vector<std::shared_ptr<UIView>> BlockBackground::panels() const {
    std::vector<std::shared_ptr<UIView>> result;
    for (const auto& view : subviews())
        if (!std::dynamic_pointer_cast<UIImageView>(view)) result.push_back(view);
    return result;
}

void BlockBackground::drawRect(CGRect rect) {
    UIWindow::drawRect(rect);
    // The vignette is skipped while a picture is waiting to be placed, or when it is switched off.
    if (backgroundImage_ || !vignetteBackground_) return;
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect area = bounds();
    auto gradient = CGGradient::createWithColors(
        {UIColor::colorWithWhite(0, 0)->CGColor(), UIColor::colorWithWhite(0, 0.75)->CGColor()}, {0, 1});
    if (!gradient) return;
    const CGPoint center = CGPointMake(CGRectGetMidX(area), CGRectGetMidY(area));
    context->drawRadialGradient(*gradient, center, 0, center, std::min(area.size.width, area.size.height),
                                kCGGradientDrawsAfterEndLocation);
}
