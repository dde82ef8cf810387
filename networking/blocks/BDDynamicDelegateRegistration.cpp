/*
 * Registers a proxy class and installs a delegate-slot factory for each of the eight delegate
 * protocols, once per process. Every entry is a pair: registerProxyClass maps the protocol name to
 * a factory that builds the typed proxy. BDDelegateProxyInstaller then receives the protocol
 * object from that proxy class's protocolDescription. std::call_once makes repeated and concurrent
 * calls cheap: later callers wait for the first to finish and then return.
 */
#include "networking/blocks/BDDynamicDelegateRegistration.h"

#include <mutex>

#include "networking/blocks/BDDelegateProxyInstaller.h"
#include "networking/blocks/BDDynamicMFMailComposeViewControllerDelegate.h"
#include "networking/blocks/BDDynamicNSCacheDelegate.h"
#include "networking/blocks/BDDynamicUIActionSheetDelegate.h"
#include "networking/blocks/BDDynamicUIAlertViewDelegate.h"
#include "networking/blocks/BDDynamicUIPopoverControllerDelegate.h"
#include "networking/blocks/BDDynamicNSURLConnectionDelegate.h"
#include "networking/blocks/BDDynamicUIWebViewDelegate.h"

namespace {

// Converts a proxy class into the plain function pointer Factory expects; the class must be
// constructible from a const Protocol*.
template <typename ProxyClass>
std::shared_ptr<BDDynamicDelegate> makeProxy(const Protocol* protocol) {
    return std::make_shared<ProxyClass>(protocol);
}

}  // namespace

void BDRegisterDynamicDelegates() {
    static std::once_flag once;
    // If a registration throws, call_once leaves the flag unset, so the next call runs the whole
    // list again.
    std::call_once(once, [] {
        // Each class: its proxy class by protocol name, then the slot's factory.
        BDDynamicDelegate::registerProxyClass("NSCacheDelegate", &makeProxy<BDDynamicNSCacheDelegate>);
        // The string given to registerProxyClass must equal the name protocolDescription
        // registers, because dynamicDelegateForProtocol looks up "BDDynamic" plus that name; for
        // the mail composer both are "MFMailComposeViewControllerDelegate".
        BDDelegateProxyInstaller<NSCacheDelegate>::install(BDDynamicNSCacheDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("NSURLConnectionDelegate",
                                              &makeProxy<BDDynamicNSURLConnectionDelegate>);
        BDDelegateProxyInstaller<NSURLConnectionDelegate>::install(
            BDDynamicNSURLConnectionDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("UIWebViewDelegate", &makeProxy<BDDynamicUIWebViewDelegate>);
        BDDelegateProxyInstaller<UIWebViewDelegate>::install(BDDynamicUIWebViewDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("UIAlertViewDelegate", &makeProxy<BDDynamicUIAlertViewDelegate>);
        BDDelegateProxyInstaller<UIAlertViewDelegate>::install(BDDynamicUIAlertViewDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("UIPopoverControllerDelegate",
                                              &makeProxy<BDDynamicUIPopoverControllerDelegate>);
        BDDelegateProxyInstaller<UIPopoverControllerDelegate>::install(
            BDDynamicUIPopoverControllerDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("UIActionSheetDelegate", &makeProxy<BDDynamicUIActionSheetDelegate>);
        BDDelegateProxyInstaller<UIActionSheetDelegate>::install(BDDynamicUIActionSheetDelegate::protocolDescription());

        BDDynamicDelegate::registerProxyClass("MFMailComposeViewControllerDelegate",
                                              &makeProxy<BDDynamicMFMailComposeViewControllerDelegate>);
        BDDelegateProxyInstaller<MFMailComposeViewControllerDelegate>::install(
            BDDynamicMFMailComposeViewControllerDelegate::protocolDescription());
        // The message composer's proxy class is declared in the mail composer header included
        // above.
        BDDynamicDelegate::registerProxyClass("MFMessageComposeViewControllerDelegate",
                                              &makeProxy<BDDynamicMFMessageComposeViewControllerDelegate>);
        BDDelegateProxyInstaller<MFMessageComposeViewControllerDelegate>::install(
            BDDynamicMFMessageComposeViewControllerDelegate::protocolDescription());
    });
}
