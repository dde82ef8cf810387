#pragma once
// How a session obtains a token: the parameters of one login attempt and the
// protocol of the strategies that may start it (system account, the network's
// own application, a browser, an embedded web dialog). A session offers each
// attempt to its strategies in order (SNSession::defaultLoginStrategies, or
// those set with SNSession::setLoginStrategies), and the first that starts a
// login wins. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class SNSession;
class SNSessionAuthLogger;

struct SNSessionLoginStrategyParams {
    bool tryIntegratedAuth = false;
    bool tryFBAppAuth = false;
    bool trySafariAuth = false;
    bool tryFallback = false;
    bool isReauthorize = false;
    bool canFetchAppSettings = false;
    int defaultAudience = 0;
    std::vector<std::string> permissions;
    // The login-request parameters ("client_id", "response_type", ...).
    Value webParams = Value::dictionary();
};

class SNSessionLoginStrategy {
public:
    virtual ~SNSessionLoginStrategy() = default;
    // True when the strategy started a login; the reply then comes back
    // through SNSession::handleOpenURL or the login flow's own calls. A
    // strategy may add login-request parameters ("state") and telemetry extras.
    virtual bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                               SNSessionAuthLogger& logger) = 0;
    virtual std::string methodName() const = 0;
};
