#pragma once
// The login strategies a session offers each attempt to, in this order:
// the device's system account, switching to the network's own application
// (its native login dialog, its web login, or the desktop's browser), and the
// embedded web login dialog. Each declines what its switches or the platform
// do not allow; the first that starts a login wins. Main thread only.
//
// Here the system account store and the network's own application are
// absent and no embedded login dialog exists: the browser round trip is the
// login that works (the authorize URL goes to the desktop's browser, the
// "fb<app id>://authorize" reply comes back through SNSession::handleOpenURL).

#include <mutex>
#include <string>

#include "social/SNSessionLoginStrategy.h"

class SNSessionSystemLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override { return "integrated_auth"; }
};

class SNSessionFacebookAppNativeLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override { return "fb_application_native_auth"; }
};

class SNSessionFacebookAppWebLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override { return "fb_application_web_auth"; }
};

class SNSessionSafariLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override { return "browser_auth"; }
};

// Needs multitasking and the application's "fb<app id>" URL scheme; offers
// the attempt to the native, application-web and browser strategies in turn
// and takes the method name of the one that started.
class SNSessionAppSwitchingLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override;

private:
    mutable std::mutex mutex_;
    std::string methodName_ = "fb_application_native_auth";
};

class SNSessionInlineWebViewLoginStategy final : public SNSessionLoginStrategy {
public:
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger& logger) override;
    std::string methodName() const override { return "fallback_auth"; }
};
