#pragma once
// MTTrackedViewController: a view controller that sends a screen view each
// time it appears, under trackedViewName, through its tracker (held weakly)
// or, when none is set, the facade's default tracker. A refused send logs an
// ERROR line; a controller without a name logs a DEBUG line and sends
// nothing. Main thread only, as every view controller.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIViewController.h"

class MTTracker;

class MTTrackedViewController : public UIViewController {
public:
    std::shared_ptr<MTTracker> tracker() const { return tracker_.lock(); }
    void setTracker(const std::shared_ptr<MTTracker>& tracker) { tracker_ = tracker; }
    const std::optional<std::string>& trackedViewName() const { return trackedViewName_; }
    void setTrackedViewName(std::optional<std::string> name) { trackedViewName_ = std::move(name); }

    void viewDidAppear(bool animated) override;

private:
    std::weak_ptr<MTTracker> tracker_;
    std::optional<std::string> trackedViewName_;
};
