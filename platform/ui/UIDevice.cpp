#include "platform/ui/UIDevice.h"

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static const auto device = std::shared_ptr<UIDevice>(new UIDevice());
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const { return userInterfaceIdiom_.load(); }

void UIDevice::setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { userInterfaceIdiom_.store(idiom); }

// The names the tablet's operating system gives itself in the versions this
// application is built for.
std::string UIDevice::systemName() const { return "iPhone OS"; }

std::string UIDevice::systemVersion() const { return "7.1"; }

std::string UIDevice::model() const { return "iPad"; }
