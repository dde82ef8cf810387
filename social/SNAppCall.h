#pragma once
// SNAppCall: the record of one exchange with the network's own application
// (a dialog sent through the app bridge and its answer), of a link into this
// application (app-link data), or of a login answered through the bridge
// (token data). Two calls are the same call when their IDs are equal.
//
// Its class operations are where the application hands the URLs it is opened
// with and its becoming active: the bridge's answers, login replies, and app
// links are told apart there. openDeferredAppLink asks the network once per
// installation for a link tapped before the application was installed.
//
// Main thread only; handlers of the deferred link run through the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURL;
class SNAccessTokenData;
class SNAppLinkData;
class SNDialogsData;
class SNSession;

inline constexpr const char* SNAppCallDeferredAppLinkKeyFormat = "com.socialsdk.sdk:lastDeferredAppLink{}";

class SNAppCall final : public NSObject {
    struct Passkey {};

public:
    using Handler = std::function<void(const std::shared_ptr<SNAppCall>& call)>;
    using DeferredAppLinkHandler = std::function<void(const std::shared_ptr<NSError>& error)>;

    SNAppCall(Passkey, std::string ID) : ID_(std::move(ID)) {}

    // A new ID when none is given. With the scheme enforced, nullptr (after a
    // developer-error log line) when the login scheme "fb<appID><suffix>" is
    // not registered by the application.
    static std::shared_ptr<SNAppCall> initWithID(std::optional<std::string> ID, bool enforceScheme,
                                                 std::optional<std::string> appID,
                                                 std::optional<std::string> urlSchemeSuffix);
    static std::shared_ptr<SNAppCall> init(bool enforceScheme = true) {
        return initWithID(std::nullopt, enforceScheme, std::nullopt, std::nullopt);
    }

    const std::string& ID() const { return ID_; }
    const std::shared_ptr<NSError>& error() const { return error_; }
    void setError(std::shared_ptr<NSError> error) { error_ = std::move(error); }
    const std::shared_ptr<SNDialogsData>& dialogData() const { return dialogData_; }
    void setDialogData(std::shared_ptr<SNDialogsData> data) { dialogData_ = std::move(data); }
    const std::shared_ptr<SNAppLinkData>& appLinkData() const { return appLinkData_; }
    void setAppLinkData(std::shared_ptr<SNAppLinkData> data) { appLinkData_ = std::move(data); }
    const std::shared_ptr<SNAccessTokenData>& accessTokenData() const { return accessTokenData_; }
    void setAccessTokenData(std::shared_ptr<SNAccessTokenData> data) { accessTokenData_ = std::move(data); }

    bool isValid() const;
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

    // ---- App links ----
    static std::shared_ptr<SNAppCall> appCallFromURL(const std::shared_ptr<NSURL>& url);
    static std::shared_ptr<SNAppCall> appCallFromApplinkData(const std::shared_ptr<NSURL>& url, const Value& applinkData,
                                                             const Value& originalQueryParameters);
    static std::shared_ptr<SNAppCall> appCallFromApplinkArgs_v2(const std::shared_ptr<NSURL>& url,
                                                                const Value& applinkArgs,
                                                                const std::optional<std::string>& createTimeUTC,
                                                                const Value& originalQueryParameters);

    // ---- Opening URLs and becoming active ----
    static bool handleOpenURL(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& sourceApplication,
                              const std::shared_ptr<SNSession>& session = nullptr, Handler handler = nullptr);
    static void handleDidBecomeActive() { handleDidBecomeActiveWithSession(nullptr); }
    static void handleDidBecomeActiveWithSession(const std::shared_ptr<SNSession>& session);

    static bool tryOpenSession(const std::shared_ptr<SNSession>& session,
                               const std::shared_ptr<SNAccessTokenData>& accessToken);
    static bool invokeHandler(const Handler& handler, const std::shared_ptr<SNAccessTokenData>& accessToken,
                              const std::shared_ptr<SNAppLinkData>& appLinkData);
    static void invokeHandler(const Handler& handler, const std::shared_ptr<NSError>& error);

    // ---- Deferred app link ----
    static void openDeferredAppLink(DeferredAppLinkHandler handler);

private:
    std::string ID_;
    std::shared_ptr<NSError> error_;
    std::shared_ptr<SNDialogsData> dialogData_;
    std::shared_ptr<SNAppLinkData> appLinkData_;
    std::shared_ptr<SNAccessTokenData> accessTokenData_;
};
