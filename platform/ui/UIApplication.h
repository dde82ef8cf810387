#pragma once
// UIApplication: the running application as a whole. For now it holds the
// state that the host shows around the application's windows: the status
// bar's orientation (which the host, or a test, sets when the interface
// rotates; portrait at start) and the network activity indicator (which the
// HTTP stack switches, and the desktop host shows through its listener).
//
// One process-wide instance (sharedApplication), made on first use, that lives
// for the whole run. Every member is safe from any thread; the indicator is meant to
// be switched on the main thread, and the listener hears each change on the
// thread that made it, outside any lock of this class.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UIInterfaceOrientation.h"

class UIApplication : public NSObject {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    UIInterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(UIInterfaceOrientation orientation);

    bool isNetworkActivityIndicatorVisible() const;
    // Tells the listener only when the flag really changes.
    void setNetworkActivityIndicatorVisible(bool visible);
    // The one listener (the desktop host's display); nullptr removes it.
    void setNetworkActivityIndicatorListener(std::function<void(bool visible)> listener);

protected:
    UIApplication() = default;

private:
    std::atomic<UIInterfaceOrientation> statusBarOrientation_{UIInterfaceOrientationPortrait};
    mutable std::mutex indicatorMutex_;
    bool networkActivityIndicatorVisible_ = false;
    std::function<void(bool)> networkActivityIndicatorListener_;
};
