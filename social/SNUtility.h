#pragma once
// SNUtility: the client's shared helpers: query strings and URL encoding,
// JSON text, time, permissions, bundle information, the host names built
// from the network's domain, and the process-wide cache of the application's
// server-side settings (fetched with a Graph request, fresh for an hour).
//
// Class operations only. The pure helpers are safe from any thread; the
// settings cache is used on the thread that issues requests (the main thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class NSBundle;
class NSURL;
class SNFetchedAppSettings;
class SNGraphObject;
class UITableView;
class UIView;

class SNUtility {
public:
    SNUtility() = delete;

    using FetchAppSettingsHandler =
        std::function<void(const std::shared_ptr<SNFetchedAppSettings>& settings, const std::shared_ptr<NSError>& error)>;

    // ---- Query strings and URL encoding ----
    // The parsed query, then the parsed fragment over it.
    static Value queryParamsDictionaryFromFBURL(const NSURL& url);
    static Value dictionaryByParsingURLQueryPart(const std::string& query);
    // key=value pairs joined by "&" in the dictionary's order; values encoded, keys as they are.
    static std::string stringBySerializingQueryParameters(const Value& parameters);
    static std::optional<std::string> stringByURLDecodingString(const std::string& text);
    static std::string stringByURLEncodingString(const std::string& text);

    // ---- JSON text ----
    static std::optional<std::string> simpleJSONEncode(const Value& object, std::shared_ptr<NSError>* error = nullptr);
    static std::optional<Value> simpleJSONDecode(const std::optional<std::string>& text,
                                                 std::shared_ptr<NSError>* error = nullptr);

    // ---- Time and identifiers ----
    // Wall-clock milliseconds, 64-bit.
    static uint64_t currentTimeInMilliseconds();
    static double randomTimeInterval(double minValue, double maxValue);
    // Upper-case 8-4-4-4-12 hexadecimal text of 16 random bytes (version 4).
    static std::string newUUIDString();
    static std::optional<NSDate> expirationDateFromExpirationUnixTimeString(const std::optional<std::string>& text);
    static std::optional<NSDate> expirationDateFromExpirationTimeIntervalString(const std::optional<std::string>& text);
    // A dictionary's text "id", else the value's description.
    static std::string stringFBIDFromObject(const Value& object);

    // ---- Permissions ----
    static bool isPublishPermission(const std::string& permission);
    static bool areAllPermissionsReadPermissions(const std::vector<std::string>& permissions);
    static std::vector<std::string> addBasicInfoPermission(const std::vector<std::string>& permissions);

    // ---- Bundle and device ----
    static std::string localizedStringForKey(const std::string& key, const std::string& defaultText);
    // The bundle's text for the key; the default without a bundle or without the key.
    static std::string localizedStringForKey(const std::string& key, const std::string& defaultText,
                                             const std::shared_ptr<NSBundle>& bundle);
    // A main screen of scale 2.
    static bool isRetinaDisplay();
    static bool isFacebookBundleIdentifier(const std::string& identifier);
    static bool isRegisteredURLScheme(const std::string& scheme);
    // The desktop multitasks; system accounts are there only when an
    // implementation is registered with SNDynamicFrameworkLoader.
    static bool isMultitaskingSupported();
    static bool isSystemAccountStoreAvailable();
    static void deleteFacebookCookies();

    // ---- Screens ----
    // Centres `view` on the table, vertically on the middle of its middle visible row.
    static void centerView(UIView& view, UITableView& tableView);
    // The first object with the same "id" as `object` (or the object itself), else nullptr.
    static std::shared_ptr<SNGraphObject> graphObjectInArray(const std::vector<std::shared_ptr<SNGraphObject>>& array,
                                                             const std::shared_ptr<SNGraphObject>& object);

    // ---- URLs built from the network's domain ----
    // prefix + [domainPart "."] + domain + suffix; "https://" becomes "http://"
    // only when the domain is a loopback address.
    static std::string buildFacebookUrlWithPre(const std::string& prefix, const std::string& suffix = "");
    static std::string dialogBaseURL();
    static std::string stringAppBaseUrlFromAppId(const std::optional<std::string>& appID,
                                                 const std::optional<std::string>& urlSchemeSuffix);
    // "www." + domain: the network's main web host.
    static std::string mainWebHost();

    // ---- Advertising and usage parameters ----
    static std::optional<std::string> attributionID();
    static std::optional<std::string> advertiserID();
    // 0 allowed, 1 disallowed, 2 unspecified.
    static int advertisingTrackingStatus();
    static void updateParametersWithEventUsageLimitsAndBundleInfo(Value& parameters);

    // ---- Fetched application settings ----
    static void fetchAppSettings(const std::string& appID, FetchAppSettingsHandler callback);
    static std::shared_ptr<SNFetchedAppSettings> fetchedAppSettings();
    static bool isFetchedSNAppSettingsStale();
    // Forgets the cached settings and error (tests).
    static void resetFetchedAppSettingsForTesting();

private:
    static void callTheFetchAppSettingsCallback(const FetchAppSettingsHandler& callback);
};
