/*
 * Makes the no-account alert's title and message from a display name for the service type, and
 * shows them in an alert with one "OK" button.
 */
#include "platform/system/SLNoAccountAlert.h"

#include <memory>

#include "platform/system/SLComposeViewController.h"
#include "platform/ui/UIAlertView.h"

namespace {

// Only the two known service constants are matched, by value. Any other string, the empty one
// included, gets the generic name; for example, Twitter's constant yields the title "No Twitter
// Account".
std::string networkName(const std::string& serviceType) {
    if (serviceType == SLServiceTypeFacebook) return "Facebook";
    if (serviceType == SLServiceTypeTwitter) return "Twitter";
    return "Social Network";
}

}  // namespace

std::string SLNoAccountAlertTitle(const std::string& serviceType) { return "No " + networkName(serviceType) + " Account"; }

std::string SLNoAccountAlertMessage(const std::string& serviceType) {
    const std::string name = networkName(serviceType);
    return "There are no " + name + " accounts configured. You can add or create a " + name +
           " account in Settings.";
}

void SLShowNoAccountAlert(const std::string& serviceType) {
    std::make_shared<UIAlertView>(SLNoAccountAlertTitle(serviceType), SLNoAccountAlertMessage(serviceType), nullptr,
                                  "OK")
        ->show();
}
