/*
 * Shows a full-screen help picture with a button placed over the button drawn in the picture, in
 * two steps: the navigation guide, then the gestures guide. create builds the picture and button
 * and subscribes to device turns. On each turn the view re-reads the status bar orientation and
 * moves the button to where the current picture draws it. Pressing the button moves from the
 * navigation guide to the gestures guide. From the gestures guide it fades the view out, removes
 * it and tells the delegate.
 */
#include "screens/QDGestureView.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"

namespace {

// A picture name and where that picture draws its button, in view points.
struct GuideLayout {
    const char* picture;
    CGRect button;
};

// Where each picture draws its button, by orientation and mode.
constexpr GuideLayout kPortrait[] = {{"navgestures_portrait", {{520, 815}, {235, 100}}},
                                     {"gestures_portrait", {{525, 440}, {210, 100}}}};
constexpr GuideLayout kLandscape[] = {{"navgestures_landscape", {{765, 540}, {235, 100}}},
                                      {"gestures_landscape", {{780, 550}, {210, 100}}}};

}  // namespace

std::shared_ptr<QDGestureView> QDGestureView::create(CGRect frame, int gestureMode,
                                                     const std::shared_ptr<QDGestureViewDelegate>& delegate) {
    auto view = std::make_shared<QDGestureView>(frame);
    view->delegate_ = delegate;
    view->gestureViewMode_ = gestureMode;

    // A 1024-point square with top-left content, so the picture is not scaled and the button
    // frames stay in its coordinates.
    view->imageView_ = std::make_shared<UIImageView>(CGRectMake(0, 0, 1024, 1024));
    view->imageView_->setContentMode(UIViewContentModeTopLeft);
    view->addSubview(view->imageView_);

    // Starts at the gestures guide's portrait frame; updateImageAndPositions below sets the frame
    // for the current mode and orientation.
    view->actionButton_ = std::make_shared<UIButton>(CGRectMake(525, 440, 210, 100));
    view->actionButton_->addTarget(view, "actionButtonPressed", &QDGestureView::actionButtonPressed,
                                   UIControlEventTouchUpInside);
    view->addSubview(view->actionButton_);

    view->orientationObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIDeviceOrientationDidChangeNotification, nullptr, nullptr,
        [weak = std::weak_ptr<QDGestureView>(view)](const NSNotification& notification) {
            if (auto strong = weak.lock()) strong->deviceOrientationDidChange(notification);
        });
    // Balanced by the end call in the destructor.
    UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();

    view->updateImageAndPositions();
    view->setBackgroundColor(UIColor::darkGrayColor());
    return view;
}

QDGestureView::QDGestureView(CGRect frame) : UIView(frame) {}

QDGestureView::~QDGestureView() {
    // The token stops the observation; the device may stop reporting turns once nobody listens.
    UIDevice::currentDevice()->endGeneratingDeviceOrientationNotifications();
}

void QDGestureView::deviceOrientationDidChange(const NSNotification&) { updateImageAndPositions(); }

void QDGestureView::updateImageAndPositions() {
    const GuideLayout* layouts = nullptr;
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortrait:
        case UIInterfaceOrientationPortraitUpsideDown: layouts = kPortrait; break;
        case UIInterfaceOrientationLandscapeLeft:
        case UIInterfaceOrientationLandscapeRight: layouts = kLandscape; break;
        // Face-up, face-down and unknown orientations leave the picture and button as they were.
        default: return;
    }
    // In both tables, index 0 is the navigation guide and index 1 the gestures guide.
    const GuideLayout& layout = layouts[gestureViewMode_ == kNavigationGuide ? 0 : 1];
    imageView_->setImage(UIImage::imageNamed(layout.picture));
    actionButton_->setFrame(layout.button);
}

void QDGestureView::actionButtonPressed() {
    if (gestureViewMode_ == kNavigationGuide) {
        gestureViewMode_ = kGesturesGuide;
        updateImageAndPositions();
    } else {
        hideView();
    }
}

void QDGestureView::hideView() {
    auto self = sharedFromThis<QDGestureView>();
    // The blocks hold the view strongly, so it lives until the fade ends and the delegate is told,
    // even after removal.
    UIView::animateWithDuration(0.3, [self] { self->setAlpha(0); },
                                [self](bool) {
                                    self->removeFromSuperview();
                                    if (auto delegate = self->delegate()) delegate->gestureGuideHidden();
                                });
}
