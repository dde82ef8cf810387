#pragma once
// Lets the site's operators reach every running copy of the application
// with a short broadcast message. Only the entry points exist so far: the
// application starts checking after launch and the grid screen reports
// failed page loads, so that a message explaining an outage could arrive
// quickly. The broadcast-message check itself comes with its own work;
// until then every call does nothing.
//
// One shared instance, made on first use; main thread only.

#include <memory>

class QDMessageChecker final {
public:
    static std::shared_ptr<QDMessageChecker> sharedInstance();

    // Starts the regular checks while the application is active.
    void startChecking();
    // A page of cards failed to load: check soon if the last check is old.
    void errorOccurred();
};
