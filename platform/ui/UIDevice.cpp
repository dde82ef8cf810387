#include "platform/ui/UIDevice.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/ui/UIApplication.h"

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    // Never destroyed: any thread may ask for it, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<UIDevice>> device(std::shared_ptr<UIDevice>(new UIDevice()));
    return *device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const { return userInterfaceIdiom_.load(); }

void UIDevice::setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { userInterfaceIdiom_.store(idiom); }

// The names the tablet's operating system gives itself in the versions this
// application is built for.
std::string UIDevice::systemName() const { return "iPhone OS"; }

std::string UIDevice::systemVersion() const { return "7.1"; }

std::string UIDevice::model() const { return "iPad"; }

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification,
                                                                currentDevice());
    if (orientation >= UIDeviceOrientationPortrait && orientation <= UIDeviceOrientationLandscapeRight)
        UIApplication::sharedApplication()->deviceOrientationDidChange(UIInterfaceOrientation(orientation));
}
