#include "sharing/SharelySDK.h"

#include <mutex>

namespace {

struct Settings {
    std::string twitterViaText;
    std::string sharelyUserName;
    int facebookAuthenticationMode = 0;
    std::string facebookAPIKey;
    int twitterAuthenticationMode = 0;
    std::string twitterConsumerKey;
    std::string twitterConsumerSecret;
    std::string twitterCallBackURL;
};

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

Settings& settings() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* values = new Settings;
    return *values;
}

template <typename T>
void store(T Settings::*field, T value) {
    std::lock_guard guard(settingsLock());
    settings().*field = std::move(value);
}

template <typename T>
T load(T Settings::*field) {
    std::lock_guard guard(settingsLock());
    return settings().*field;
}

}  // namespace

void SharelySDK::setTwitterViaText(const std::string& text) { store(&Settings::twitterViaText, text); }
std::string SharelySDK::twitterViaText() { return load(&Settings::twitterViaText); }
void SharelySDK::setSharelyUserName(const std::string& userName) { store(&Settings::sharelyUserName, userName); }
std::string SharelySDK::sharelyUserName() { return load(&Settings::sharelyUserName); }
void SharelySDK::setFacebookAuthenticationMode(int mode) { store(&Settings::facebookAuthenticationMode, mode); }
int SharelySDK::facebookAuthenticationMode() { return load(&Settings::facebookAuthenticationMode); }
void SharelySDK::setFacebookAPIKey(const std::string& key) { store(&Settings::facebookAPIKey, key); }
std::string SharelySDK::facebookAPIKey() { return load(&Settings::facebookAPIKey); }
void SharelySDK::setTwitterAuthenticationMode(int mode) { store(&Settings::twitterAuthenticationMode, mode); }
int SharelySDK::twitterAuthenticationMode() { return load(&Settings::twitterAuthenticationMode); }
void SharelySDK::setTwitterConsumerKey(const std::string& key) { store(&Settings::twitterConsumerKey, key); }
std::string SharelySDK::twitterConsumerKey() { return load(&Settings::twitterConsumerKey); }
void SharelySDK::setTwitterConsumerSecret(const std::string& secret) { store(&Settings::twitterConsumerSecret, secret); }
std::string SharelySDK::twitterConsumerSecret() { return load(&Settings::twitterConsumerSecret); }
void SharelySDK::setTwitterCallBackURL(const std::string& url) { store(&Settings::twitterCallBackURL, url); }
std::string SharelySDK::twitterCallBackURL() { return load(&Settings::twitterCallBackURL); }

void SharelySDK::resetForTesting() {
    std::lock_guard guard(settingsLock());
    settings() = Settings{};
}
