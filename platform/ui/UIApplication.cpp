#include "platform/ui/UIApplication.h"

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    static const auto application = std::shared_ptr<UIApplication>(new UIApplication());
    return application;
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const { return statusBarOrientation_.load(); }

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
    statusBarOrientation_.store(orientation);
}

bool UIApplication::isNetworkActivityIndicatorVisible() const {
    std::lock_guard lock(indicatorMutex_);
    return networkActivityIndicatorVisible_;
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible) {
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(indicatorMutex_);
        if (networkActivityIndicatorVisible_ == visible) return;
        networkActivityIndicatorVisible_ = visible;
        listener = networkActivityIndicatorListener_;
    }
    // Called unlocked, so a listener may read the flag or replace itself.
    if (listener) listener(visible);
}

void UIApplication::setNetworkActivityIndicatorListener(std::function<void(bool visible)> listener) {
    std::lock_guard lock(indicatorMutex_);
    networkActivityIndicatorListener_ = std::move(listener);
}
