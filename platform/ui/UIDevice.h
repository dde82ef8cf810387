#pragma once
// UIDevice: what the application may ask about the device it runs on. This
// system simulates a tablet: the pad idiom, model "iPad", and the system name
// and version of the tablet's operating system.
//
// One process-wide instance (currentDevice), made on first use, that lives
// for the whole run. Every member is safe from any thread. A host simulating another
// kind of device, or a test, may change the idiom; callers that cached an
// earlier answer keep it.

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

enum UIUserInterfaceIdiom : long {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

class UIDevice final : public NSObject {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom);

    std::string systemName() const;
    std::string systemVersion() const;
    std::string model() const;

private:
    UIDevice() = default;

    std::atomic<UIUserInterfaceIdiom> userInterfaceIdiom_{UIUserInterfaceIdiomPad};
};
