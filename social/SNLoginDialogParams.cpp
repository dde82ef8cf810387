/*
 * Builds the arguments and picks the version for the native login dialog of the network's
 * installed application. dictionaryMethodArgs flattens the permission list and the audience code
 * into string values. appBridgeVersion asks the app bridge through
 * installedFBNativeAppVersionForMethod, then filters the answer on whether a default display name
 * is configured.
 */
#include "social/SNLoginDialogParams.h"

#include "social/SNAppBridge.h"
#include "social/SNSettings.h"

namespace {

constexpr const char* kNativeLoginMethod = "auth3";
constexpr const char* kNativeLoginMinimumVersion = "20131219";
constexpr int kAudienceNone = 0, kAudienceOnlyMe = 10, kAudienceFriends = 20, kAudienceEveryone = 30;

}  // namespace

Value SNLoginDialogParams::dictionaryMethodArgs() {
    Value args = Value::dictionary();
    std::string joined;
    // Joins with commas and no spaces, for example {"email","user_likes"} gives
    // "email,user_likes".
    for (std::size_t i = 0; i < permissions_.size(); ++i) joined += (i ? "," : "") + permissions_[i];
    args.set("permissions", joined.empty() ? std::string("basic_info") : joined);
    if (writePrivacy_ != kAudienceNone) {
        // An audience code other than 0, 10, 20 or 30 is sent as "NONE". Code 0 sends no
        // "write_privacy" key at all.
        const char* privacy = writePrivacy_ == kAudienceOnlyMe      ? "SELF"
                              : writePrivacy_ == kAudienceFriends  ? "ALL_FRIENDS"
                              : writePrivacy_ == kAudienceEveryone ? "EVERYONE"
                                                                                  : "NONE";
        args.set("write_privacy", privacy);
    }
    // Sent on every call; isRefreshOnly is not consulted.
    args.set("is_refresh_only", "1");
    return args;
}

std::optional<std::string> SNLoginDialogParams::appBridgeVersion() {
    auto version = installedFBNativeAppVersionForMethod(kNativeLoginMethod, kNativeLoginMinimumVersion);
    // With a display name set, any installed version is accepted, including the minimum one.
    if (SNSettings::defaultDisplayName()) return version;
    // Without a display name, an application answering with exactly the minimum version is treated
    // as having nothing to call. A newer version is still returned.
    if (version == kNativeLoginMinimumVersion) return std::nullopt;
    return version;
}

std::optional<std::string> SNLoginDialogParams::installedFBNativeAppVersionForMethod(const std::string& method,
                                                                                    const std::string& minVersion) {
    return SNAppBridge::installedFBNativeAppVersionForMethod(method, minVersion);
}
