#pragma once
// SNFetchedAppSettings: the application's settings as the network's server
// knows them (its name, whether it takes install attribution and implicit
// logging, whether the native login dialog is suppressed), fetched and cached
// by SNUtility. Filled once on the main thread, then read from anywhere.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class SNFetchedAppSettings final : public NSObject {
public:
    // A nil application ID stands for SNSettings::defaultAppID().
    explicit SNFetchedAppSettings(std::optional<std::string> appID = std::nullopt);

    const std::optional<std::string>& appID() const { return appID_; }
    const std::optional<std::string>& serverAppName() const { return serverAppName_; }
    void setServerAppName(std::optional<std::string> name) { serverAppName_ = std::move(name); }
    bool supportsAttribution() const { return supportsAttribution_; }
    void setSupportsAttribution(bool value) { supportsAttribution_ = value; }
    bool supportsImplicitSdkLogging() const { return supportsImplicitSdkLogging_; }
    void setSupportsImplicitSdkLogging(bool value) { supportsImplicitSdkLogging_ = value; }
    bool suppressNativeGdp() const { return suppressNativeGdp_; }
    void setSuppressNativeGdp(bool value) { suppressNativeGdp_ = value; }

private:
    std::optional<std::string> appID_;
    std::optional<std::string> serverAppName_;
    std::atomic<bool> supportsAttribution_{false};
    std::atomic<bool> supportsImplicitSdkLogging_{false};
    std::atomic<bool> suppressNativeGdp_{false};
};
