#pragma once
// UIDevice: what the application may ask about the device it runs on. This
// system simulates a tablet: the pad idiom, model "iPad", and the system name
// and version of the tablet's operating system.
//
// It also holds the device's physical orientation: the host (or a test)
// turns the device with setOrientation, which posts
// "UIDeviceOrientationDidChangeNotification" (object: the device) and lets
// the application rotate its interface when its controllers agree.
//
// One process-wide instance (currentDevice), made on first use, that lives
// for the whole run. The idiom and the names are safe from any thread; the
// orientation belongs to the main thread. A host simulating another kind of
// device, or a test, may change the idiom; callers that cached an earlier
// answer keep it.

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// Numbered as the platform numbers them: the landscape values name the side
// of the home button's opposite, so device landscape left is interface
// landscape right (both 3).
enum UIDeviceOrientation : long {
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
    UIDeviceOrientationFaceUp = 5,
    UIDeviceOrientationFaceDown = 6,
};

enum UIUserInterfaceIdiom : long {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

class UIDevice final : public NSObject {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // Other programs (the browser among them) run beside the application,
    // which keeps running while the user is in them.
    bool isMultitaskingSupported() const { return true; }
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom);

    std::string systemName() const;
    std::string systemVersion() const;
    std::string model() const;

    UIDeviceOrientation orientation() const { return orientation_; }
    // Turns the device: posts the notification, then the interface follows
    // (face up or down, or unknown, leaves the interface as it is).
    void setOrientation(UIDeviceOrientation orientation);
    void beginGeneratingDeviceOrientationNotifications() { ++generatingNotifications_; }
    void endGeneratingDeviceOrientationNotifications() {
        if (generatingNotifications_ > 0) --generatingNotifications_;
    }
    bool isGeneratingDeviceOrientationNotifications() const { return generatingNotifications_ > 0; }

private:
    UIDevice() = default;

    std::atomic<UIUserInterfaceIdiom> userInterfaceIdiom_{UIUserInterfaceIdiomPad};
    UIDeviceOrientation orientation_ = UIDeviceOrientationPortrait;
    int generatingNotifications_ = 0;
};
