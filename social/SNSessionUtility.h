#pragma once
// SNSessionUtility: reading login replies and checking permission requests.
// Pure functions apart from the developer-error log lines; any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "social/SNAccessTokenData.h"

class NSURL;

class SNSessionUtility {
public:
    SNSessionUtility() = delete;

    // The query and fragment parameters of a login reply; nullopt for any other URL.
    // With an application ID the URL must begin with "fb<appID><suffix>://authorize",
    // without one its host must be "authorize".
    static std::optional<Value> queryParamsFromLoginURL(const NSURL& url, const std::optional<std::string>& appID,
                                                        const std::optional<std::string>& urlSchemeSuffix);
    // The decoded "state" when it is this client's state, else null.
    static Value clientStateFromQueryParams(const Value& params);
    static bool isOpenSessionResponseURL(const NSURL& url);
    static void addWebLoginStartTimeToParams(Value& params);
    // "expires_in" (from now), else "expires" (since 1970), else the distant future.
    static NSDate expirationDateFromResponseParams(const Value& params);
    static bool areRequiredPermissions(const SNPermissions& required, const SNPermissions& permissions);
    // Raises SNInvalidOperationException for a publish request without an
    // audience, or a read request holding publish permissions.
    static void validateRequestForPermissions(const SNPermissions& permissions, int defaultAudience,
                                              bool allowSystemAccount, bool isRead);
    static bool logIfFoundUnexpectedPermissions(const std::vector<std::string>& permissions, bool isRead);
    static std::string sessionStateDescription(int state);
};
