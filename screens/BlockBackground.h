#pragma once
// BlockBackground: the one overlay window that holds the application's alert
// panels (QDAlertView). It lies above the status bar, dims the screen, turns
// itself with the interface orientation (so its bounds are always in
// interface orientation, which the alerts lay themselves out against) and
// stacks the panels in its subviews, the newest in front.
//
// Promises:
//   - only the front panel takes touches; the ones under it get them back
//     when it leaves;
//   - the overlay is visible exactly while it holds a panel: when the last one
//     leaves it hides, stops taking touches and gives the key window back to
//     the window that was key when it appeared (if that one is still shown);
//   - the dimming fades out with the last panel only (reduceAlphaIfEmpty).
//
// One instance for the whole run (sharedInstance), made on first use and
// never destroyed. Main thread only. It holds its panels as subviews; the
// alerts own what is on them.

#include <memory>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIWindow.h"

class UIImage;

class BlockBackground final : public UIWindow {
public:
    static std::shared_ptr<BlockBackground> sharedInstance();

    // Puts a panel in front (the overlay turns, shows and becomes key first
    // when needed). A panel already on the overlay stays where it is.
    void addToMainWindow(const std::shared_ptr<UIView>& view);
    // Takes a panel off (with the background picture under it, if any).
    // A view that is not on the overlay changes nothing.
    void removeView(const std::shared_ptr<UIView>& view);
    // Called inside a dismissal's animation: fades the dimming out and stops
    // taking touches when the panel leaving is the last one.
    void reduceAlphaIfEmpty();
    // Turns and places the window for the current status-bar orientation.
    void setRotation();

    // A full-screen picture put under the next panel added, then dropped.
    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const std::shared_ptr<UIImage>& image) { backgroundImage_ = image; }
    // Draw a dark vignette over the dimming (when there is no background picture).
    bool vignetteBackground() const { return vignetteBackground_; }
    void setVignetteBackground(bool vignette);

    // The panels on the overlay, back to front (background pictures left out).
    std::vector<std::shared_ptr<UIView>> panels() const;

    void drawRect(CGRect rect) override;

private:
    BlockBackground();
    std::shared_ptr<UIView> frontSubview() const;

    std::weak_ptr<UIWindow> previousKeyWindow_;
    std::shared_ptr<UIImage> backgroundImage_;
    bool vignetteBackground_ = false;
    NSNotificationToken rotationObservation_;
};
