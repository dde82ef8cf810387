#pragma once
// The full-screen guide that explains the application with one picture and
// one invisible button lying over the button drawn in the picture.
//
// Mode 0 explains the navigation (shown once, on the grid's first
// appearance); its button moves on to mode 1. Mode 1 explains the card
// gestures (also opened from the site menu); its button closes the guide:
// it fades out over 0.3 s, leaves its superview and only then tells its
// delegate gestureGuideHidden. The picture and the button's place follow
// the interface orientation while the guide is shown; device turns to face
// up or down change nothing.
//
// Made with create (it registers itself for orientation changes); the
// delegate is held weakly. While it lives the device reports orientation
// changes. Main thread only.

#include <memory>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIView.h"

class UIButton;
class UIImageView;

class QDGestureViewDelegate {
public:
    virtual ~QDGestureViewDelegate() = default;
    virtual void gestureGuideHidden() = 0;
};

class QDGestureView : public UIView {
public:
    static constexpr int kNavigationGuide = 0;
    static constexpr int kGesturesGuide = 1;

    static std::shared_ptr<QDGestureView> create(CGRect frame, int gestureMode,
                                                 const std::shared_ptr<QDGestureViewDelegate>& delegate);
    explicit QDGestureView(CGRect frame);
    ~QDGestureView() override;

    int gestureViewMode() const { return gestureViewMode_; }
    void setGestureViewMode(int mode) { gestureViewMode_ = mode; }
    std::shared_ptr<QDGestureViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDGestureViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UIButton>& actionButton() const { return actionButton_; }

    void deviceOrientationDidChange(const NSNotification& notification);
    // Picture and button frame for the status bar's orientation and the mode.
    void updateImageAndPositions();
    // Mode 0: on to mode 1. Mode 1: hideView.
    void actionButtonPressed();
    // Fades out, leaves the superview, then tells the delegate.
    void hideView();

private:
    int gestureViewMode_ = kNavigationGuide;
    std::weak_ptr<QDGestureViewDelegate> delegate_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIButton> actionButton_;
    NSNotificationToken orientationObserver_;
};
