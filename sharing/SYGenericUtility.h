#pragma once
// Small shared services of the sharing kit: its alerts, the connectivity and
// device tests, the keychain entries of sharers' credentials (service name
// "SY_OAUTH_" + the service code, account = the key) and the encoder of the
// values the sharing-page URLs carry.
//
// Class functions only. Alerts and the device test run on the main thread;
// the rest are safe from any thread.
#include <optional>
#include <string>
#include <string_view>

class SYGenericUtility final {
public:
    SYGenericUtility() = delete;

    // An alert with that title and message and the single button "Close".
    static void showAlertWithTitle(const std::string& title, const std::string& description);
    // Whether the internet at large is reachable.
    static bool isConnected();
    static bool isiPad();

    static std::optional<std::string> getAuthValueForKey(const std::string& key, const std::string& serviceCode);
    static void setAuthValue(const std::string& value, const std::string& key, const std::string& serviceCode);
    static void removeAuthValueForKey(const std::string& key, const std::string& serviceCode);
    static std::string keychainServiceName(const std::string& serviceCode);

    // Percent-encoding for a value inside a URL: the URL rules' escaping in
    // UTF-8 plus "/?#[]@!$&()*+,;=", the space and U+2019; the colon and the
    // ASCII apostrophe pass unescaped.
    static std::string newUrlEncode(std::string_view text);
};

// The kit's text lookup: the string table "Localizable" of
// "SYResources.bundle" in the main bundle, with the key itself as the
// fallback. The comment is not used.
std::string SYLocalizedString(const std::string& key, const std::string& comment = "");
