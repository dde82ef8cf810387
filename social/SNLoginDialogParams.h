#pragma once
// SNLoginDialogParams: what the network's own application needs to show its
// native login dialog: the permissions, the default audience of posts
// (write privacy) and the session. It gives the dialog's method arguments and
// the version of the installed application's login dialog to call, if any.
//
// The login dialog's parameter object beside those of the share dialogs; main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "social/SNDialogsParams.h"

class SNSession;

class SNLoginDialogParams : public SNDialogsParams {
public:
    bool isRefreshOnly() const { return isRefreshOnly_; }
    void setIsRefreshOnly(bool refreshOnly) { isRefreshOnly_ = refreshOnly; }
    const std::vector<std::string>& permissions() const { return permissions_; }
    void setPermissions(std::vector<std::string> permissions) { permissions_ = std::move(permissions); }
    // The default audience of posts: 0 none, 10 only me, 20 friends, 30 everyone.
    int writePrivacy() const { return writePrivacy_; }
    void setWritePrivacy(int writePrivacy) { writePrivacy_ = writePrivacy; }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(std::shared_ptr<SNSession> session) { session_ = std::move(session); }

    // "permissions" (joined by ","; "basic_info" for none), "write_privacy"
    // (unless none) and "is_refresh_only" "1".
    Value dictionaryMethodArgs() override;
    // The native login dialog version to call; nullopt when there is none to
    // call (or only the oldest one, which needs the display name to be set).
    std::optional<std::string> appBridgeVersion() override;

    // The version of the installed application's dialog `method`, at least
    // `minVersion`; nullopt when no application answers. The one place that asks the app bridge.
    static std::optional<std::string> installedFBNativeAppVersionForMethod(const std::string& method,
                                                                           const std::string& minVersion);

private:
    bool isRefreshOnly_ = false;
    std::vector<std::string> permissions_;
    int writePrivacy_ = 0;
    std::shared_ptr<SNSession> session_;
};
