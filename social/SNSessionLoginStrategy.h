#pragma once
// How a session obtains a token: the parameters of one login attempt and the
// protocol of the strategies that may start it (system account, the network's
// own application, a browser, an embedded web dialog). The strategies
// themselves belong to the login flow; a session offers each attempt to the
// strategies registered with SNSession::setLoginStrategies, in order, and the
// first that starts a login wins. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class SNSession;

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
    // through SNSession::handleOpenURL or the login flow's own calls.
    virtual bool tryPerformAuthorizeWithParams(const SNSessionLoginStrategyParams& params, SNSession& session) = 0;
    virtual std::string methodName() const = 0;
};
