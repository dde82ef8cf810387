/*
 * Gathers the helpers the client shares: URL query parsing and escaping, JSON, time, random values
 * and identifiers, permission classification, resource and device lookups, and the building of
 * service URLs and usage parameters. It also holds one piece of shared state, the fetched
 * application settings. These live in a mutex-guarded cache that is never destroyed.
 * fetchAppSettings() fills it from a graph request, fetchedAppSettings() reads it and starts a
 * refresh once it is over an hour old, and callTheFetchAppSettingsCallback() reports whatever it
 * holds. Each cache access takes the mutex briefly and releases it before another cache function
 * or a callback runs.
 */
#include "social/SNUtility.h"

#include <sys/time.h>

#include <cmath>
#include <mutex>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSHTTPCookie.h"
#include "platform/foundation/NSHTTPCookieStorage.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSURL.h"
#include "platform/security/SecRandom.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITableView.h"
#include "social/SNDynamicFrameworkLoader.h"
#include "social/SNFetchedAppSettings.h"
#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSettings.h"

namespace {

// Age in seconds (one hour) after which fetched settings count as stale.
constexpr double kAppSettingsFreshSeconds = 3600;

// An error is kept only while no settings are held; fetchDate is set only by a successful fetch.
struct AppSettingsCache {
    std::mutex mutex;
    std::shared_ptr<SNFetchedAppSettings> settings;
    std::optional<NSDate> fetchDate;
    std::shared_ptr<NSError> error;
};

AppSettingsCache& appSettingsCache() {
    // Allocated once and never freed, so it stays usable while other static objects are torn down
    // at exit.
    static AppSettingsCache* shared = new AppSettingsCache();
    return *shared;
}

bool isLoopbackDomain(const std::string& domain) {
    std::string host = domain.substr(0, domain.find(':'));
    return host == "localhost" || host == "127.0.0.1";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Query and fragment are merged, and the fragment wins on a clash: "?a=1&b=2#a=3" gives a=3, b=2.
Value SNUtility::queryParamsDictionaryFromFBURL(const NSURL& url) {
    Value result = Value::dictionary();
    if (url.query()) result = dictionaryByParsingURLQueryPart(*url.query());
    if (url.fragment()) {
        Value fragment = dictionaryByParsingURLQueryPart(*url.fragment());
        for (const auto& [key, value] : *fragment.ifDictionary()) result.set(key, value);
    }
    return result;
}

Value SNUtility::dictionaryByParsingURLQueryPart(const std::string& query) {
    Value result = Value::dictionary();
    std::size_t start = 0;
    // The <= lets the piece after the last & be read; start then passes the end and the loop
    // stops.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        start = end + 1;
        // Empty pieces, from "&&" or a trailing "&", are skipped.
        if (piece.empty()) continue;
        // Only the first = splits a piece: "a=b=c" maps a to "b=c", and a bare "flag" maps to an
        // empty string.
        std::size_t equals = piece.find('=');
        std::optional<std::string> key, value;
        if (equals == std::string::npos) {
            key = stringByURLDecodingString(piece);
            value = std::string();
        } else {
            key = stringByURLDecodingString(piece.substr(0, equals));
            value = stringByURLDecodingString(piece.substr(equals + 1));
        }
        // A pair whose key or value fails to decode is dropped; a repeated key keeps its last
        // value.
        if (key && value) result.set(*key, *value);
    }
    return result;
}

std::string SNUtility::stringBySerializingQueryParameters(const Value& parameters) {
    std::string result;
    const auto* dictionary = parameters.ifDictionary();
    if (!dictionary) return result;
    // Keys are written as they are and only values are escaped, so {q: "a b"} gives "q=a%20b"; a
    // non-dictionary gives an empty string.
    for (const auto& [key, value] : *dictionary) {
        if (!result.empty()) result += "&";
        result += key + "=" + stringByURLEncodingString(value.stringValue());
    }
    return result;
}

std::optional<std::string> SNUtility::stringByURLDecodingString(const std::string& text) {
    // Pluses become spaces before percent escapes are undone, so "%2B" still yields a literal +.
    std::string plusless = text;
    for (auto& c : plusless)
        if (c == '+') c = ' ';
    return NSString::stringByReplacingPercentEscapes(plusless, NSUTF8StringEncoding);
}

std::string SNUtility::stringByURLEncodingString(const std::string& text) {
    // Besides what is never legal in a URL, everything that has a meaning
    // inside a query or a path is escaped too.
    static const std::string escaped = ":!*();@/&?#[]+$,='%\xE2\x80\x99\"";
    // A failed escape gives an empty string rather than none.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", escaped).value_or("");
}

std::optional<std::string> SNUtility::simpleJSONEncode(const Value& object, std::shared_ptr<NSError>* error) {
    // A null value gives none without setting *error.
    if (object.isNull()) return std::nullopt;
    auto data = NSJSONSerialization::dataWithJSONObject(object, 0, error);
    if (!data) return std::nullopt;
    return data->toString();
}

std::optional<Value> SNUtility::simpleJSONDecode(const std::optional<std::string>& text, std::shared_ptr<NSError>* error) {
    if (!text) return std::nullopt;
    return NSJSONSerialization::JSONObjectWithData(NSData::fromString(*text), 0, error);
}

uint64_t SNUtility::currentTimeInMilliseconds() {
    struct timeval time;
    gettimeofday(&time, nullptr);
    // Whole seconds times 1000, plus microseconds cut down to milliseconds: 2 s and 345678 µs give
    // 2345.
    return static_cast<uint64_t>(time.tv_sec) * 1000 + static_cast<uint64_t>(time.tv_usec) / 1000;
}

double SNUtility::randomTimeInterval(double minValue, double maxValue) {
    uint32_t r = 0;
    SecRandomCopyBytes(kSecRandomDefault, sizeof r, &r);
    // r / (2^32 − 1) runs from 0 to 1 inclusive, so either bound can come out; with min 1, max 3
    // and r = 2^31, the result is about 2.0.
    return minValue + (maxValue - minValue) * r / 4294967295.0;
}

std::string SNUtility::newUUIDString() {
    uint8_t bytes[16] = {};
    SecRandomCopyBytes(kSecRandomDefault, sizeof bytes, bytes);
    // Sets the version nibble to 4 and the top two variant bits to 10, as random UUIDs require.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout in uppercase hex.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<NSDate> SNUtility::expirationDateFromExpirationUnixTimeString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double seconds = Value(*text).doubleValue();
    // A text that reads as 0 yields no date at all.
    if (seconds == 0) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(seconds);
}

std::optional<NSDate> SNUtility::expirationDateFromExpirationTimeIntervalString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int64_t seconds = Value(*text).integerValue();
    if (seconds == 0) return std::nullopt;
    // The count is taken from now: "3600" gives a date one hour ahead, and "0" gives none.
    return NSDate::dateWithTimeIntervalSinceNow(static_cast<double>(seconds));
}

std::string SNUtility::stringFBIDFromObject(const Value& object) {
    Value plain = object;
    if (auto graphObject = object.objectAs<SNGraphObject>()) plain = graphObject->jsonValue();
    // Only a dictionary whose "id" is text yields that id; anything else, a numeric id included,
    // falls back to the object's description.
    if (plain.isDictionary() && plain["id"].isText()) return *plain["id"].ifText();
    return object.description();
}

bool SNUtility::isPublishPermission(const std::string& permission) {
    // Classified by name alone: the prefixes "publish" and "manage" and three fixed names count as
    // publish permissions; everything else counts as read.
    return startsWith(permission, "publish") || startsWith(permission, "manage") || permission == "ads_management" ||
           permission == "create_event" || permission == "rsvp_event";
}

bool SNUtility::areAllPermissionsReadPermissions(const std::vector<std::string>& permissions) {
    for (const auto& permission : permissions)
        if (isPublishPermission(permission)) return false;
    return true;
}

std::vector<std::string> SNUtility::addBasicInfoPermission(const std::vector<std::string>& permissions) {
    // Returns the list unchanged when "email" is already in it, else a copy with "email" appended.
    for (const auto& permission : permissions)
        if (permission == "email") return permissions;
    auto result = permissions;
    result.push_back("email");
    return result;
}

std::string SNUtility::localizedStringForKey(const std::string& key, const std::string& defaultText) {
    // Looks up the bundle named in the settings beside the program; without a name, or without
    // that bundle, the default text is used.
    auto name = SNSettings::resourceBundleName();
    if (!name) return defaultText;
    auto path = NSBundle::mainBundle()->pathForResource(*name, "bundle");
    if (!path) return defaultText;
    return localizedStringForKey(key, defaultText, NSBundle::bundleWithPath(*path));
}

std::string SNUtility::localizedStringForKey(const std::string& key, const std::string& defaultText,
                                             const std::shared_ptr<NSBundle>& bundle) {
    if (!bundle) return defaultText;
    return bundle->localizedStringForKey(key, defaultText, "");
}

// Only a scale of exactly 2.0 counts.
bool SNUtility::isRetinaDisplay() { return UIScreen::mainScreen()->scale() == 2.0; }

void SNUtility::centerView(UIView& view, UITableView& tableView) {
    CGRect bounds = tableView.bounds();
    const CGFloat rowHeight = tableView.rowHeight();
    // Picks the middle fully visible row: 440 points of 44-point rows make 10 rows, so row 5,
    // centred at y 22 + 220 = 242. A non-positive row height puts the centre at y 0.
    const CGFloat middleRow = rowHeight > 0 ? std::floor(std::floor(bounds.size.height / rowHeight) / 2) : 0;
    CGPoint center = CGPointMake(CGRectGetMidX(bounds), rowHeight * 0.5 + rowHeight * middleRow);
    auto superview = view.superview();
    // The point is converted into the view's superview; a view without a superview is moved to the
    // origin.
    view.setCenter(superview ? tableView.convertPointToView(center, superview.get()) : CGPointMake(0, 0));
}

std::shared_ptr<SNGraphObject> SNUtility::graphObjectInArray(const std::vector<std::shared_ptr<SNGraphObject>>& array,
                                                             const std::shared_ptr<SNGraphObject>& object) {
    for (const auto& candidate : array)
        if (SNGraphObject::isGraphObjectID(Value(candidate), Value(object))) return candidate;
    return nullptr;
}

bool SNUtility::isFacebookBundleIdentifier(const std::string& identifier) {
    return startsWith(identifier, "com.facebook.");
}

// Searches every CFBundleURLTypes entry of the Info dictionary; non-text schemes and entries
// without a scheme array are ignored.
bool SNUtility::isRegisteredURLScheme(const std::string& scheme) {
    Value types = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleURLTypes");
    const auto* list = types.ifArray();
    if (!list) return false;
    for (const auto& type : *list) {
        const auto* schemes = type["CFBundleURLSchemes"].ifArray();
        if (!schemes) continue;
        for (const auto& candidate : *schemes)
            if (candidate.isText() && *candidate.ifText() == scheme) return true;
    }
    return false;
}

bool SNUtility::isMultitaskingSupported() { return UIDevice::currentDevice()->isMultitaskingSupported(); }

bool SNUtility::isSystemAccountStoreAvailable() {
    // Reports only whether the class can be loaded.
    return SNDynamicFrameworkLoader::loadClass("ACAccountStore", "Accounts") != nullptr;
}

// Removes every cookie stored for the dialog base URL; nothing happens if that URL does not parse.
void SNUtility::deleteFacebookCookies() {
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto url = NSURL::URLWithString(dialogBaseURL());
    if (!url) return;
    for (const auto& cookie : storage->cookiesForURL(url)) storage->deleteCookie(cookie);
}

std::string SNUtility::buildFacebookUrlWithPre(const std::string& prefix, const std::string& suffix) {
    std::string domain = SNSettings::facebookDomain();
    if (auto part = SNSettings::facebookDomainPart()) domain = *part + "." + domain;
    std::string scheme = prefix;
    // Secure transport everywhere except a loopback test server.
    if (isLoopbackDomain(SNSettings::facebookDomain()) && startsWith(scheme, "https://"))
        scheme = "http://" + scheme.substr(8);
    return scheme + domain + suffix;
}

std::string SNUtility::dialogBaseURL() { return buildFacebookUrlWithPre("https://m.", "/dialog/"); }

std::string SNUtility::stringAppBaseUrlFromAppId(const std::optional<std::string>& appID,
                                                 const std::optional<std::string>& urlSchemeSuffix) {
    return "fb" + appID.value_or("") + urlSchemeSuffix.value_or("") + "://authorize";
}

std::string SNUtility::mainWebHost() { return "www." + SNSettings::facebookDomain(); }

std::optional<std::string> SNUtility::attributionID() {
    // There are no named pasteboards here; an implementation may be registered.
    auto provider = SNDynamicFrameworkLoader::loadClass("fb_app_attribution", "UIKit");
    if (!provider) return std::nullopt;
    auto object = provider();
    if (!object) return std::nullopt;
    return object->description();
}

std::optional<std::string> SNUtility::advertiserID() {
    // The result is the description of an object made by a dynamically loaded class, or none when
    // the class or the object is missing.
    auto manager = SNDynamicFrameworkLoader::loadClass("ASIdentifierManager", "AdSupport");
    if (!manager) return std::nullopt;
    auto object = manager();
    if (!object) return std::nullopt;
    return object->description();
}

int SNUtility::advertisingTrackingStatus() {
    // Gives 1 when the settings ask for restricted treatment, 2 when the manager class or its
    // object is missing, and 0 otherwise.
    if (SNSettings::restrictedTreatment() == 1) return 1;
    auto manager = SNDynamicFrameworkLoader::loadClass("ASIdentifierManager", "AdSupport");
    if (!manager || !manager()) return 2;
    return 0;
}

void SNUtility::updateParametersWithEventUsageLimitsAndBundleInfo(Value& parameters) {
    int status = advertisingTrackingStatus();
    // Status 2 leaves the key out; 0 sends "1" and 1 sends "0".
    if (status != 2) parameters.set("advertiser_tracking_enabled", status == 0 ? "1" : "0");
    parameters.set("application_tracking_enabled", SNSettings::limitEventAndDataUsage() ? "0" : "1");
    auto bundle = NSBundle::mainBundle();
    if (auto identifier = bundle->bundleIdentifier(); identifier && !identifier->empty())
        parameters.set("bundle_id", *identifier);
    // Schemes from all URL types are collected into one JSON array, which is sent only when it
    // holds at least one scheme.
    Value schemes = Value::array();
    Value urlTypes = bundle->objectForInfoDictionaryKey("CFBundleURLTypes");
    if (const auto* types = urlTypes.ifArray()) {
        for (const auto& type : *types)
            if (const auto* list = type["CFBundleURLSchemes"].ifArray())
                for (const auto& scheme : *list) schemes.append(scheme);
    }
    if (schemes.count() > 0) {
        if (auto json = simpleJSONEncode(schemes)) parameters.set("url_schemes", *json);
    }
    auto version = bundle->objectForInfoDictionaryKey("CFBundleVersion");
    // Version strings are copied only when present as non-empty text.
    if (version.isText() && !version.ifText()->empty()) parameters.set("bundle_version", version);
    auto shortVersion = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (shortVersion.isText() && !shortVersion.ifText()->empty()) parameters.set("bundle_short_version", shortVersion);
}

void SNUtility::fetchAppSettings(const std::string& appID, FetchAppSettingsHandler callback) {
    {
        auto& cache = appSettingsCache();
        std::unique_lock<std::mutex> lock(cache.mutex);
        // The lock is released before isFetchedSNAppSettingsStale(), which takes the same
        // non-recursive mutex.
        bool holdsSomething = cache.error || cache.settings;
        lock.unlock();
        if (!isFetchedSNAppSettingsStale() && holdsSomething) {
            callTheFetchAppSettingsCallback(callback);
            return;
        }
    }
    std::string path = appID + "?fields=supports_attribution,supports_implicit_sdk_logging,suppress_native_ios_gdp,name";
    auto request = SNRequest::create(nullptr, path, Value(), "GET");
    request->setCanCloseSessionOnError(false);
    request->startWithCompletionHandler([appID, callback](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                                                          const std::shared_ptr<NSError>& error) {
        auto& cache = appSettingsCache();
        bool logRefreshFailure = false;
        {
            std::lock_guard<std::mutex> lock(cache.mutex);
            // Each reply clears the previous error first.
            cache.error = nullptr;
            if (error) {
                // A failed refresh keeps the settings already held and is only logged; a failed
                // fetch with no settings held stores the error for the callback.
                if (cache.settings)
                    logRefreshFailure = true;
                else
                    cache.error = error;
            } else if (auto object = result.objectAs<SNGraphObject>()) {
                Value json = object->jsonValue();
                auto settings = std::make_shared<SNFetchedAppSettings>(appID);
                // The name is set only when it is text.
                if (json["name"].isText()) settings->setServerAppName(*json["name"].ifText());
                settings->setSupportsAttribution(json["supports_attribution"].boolValue());
                settings->setSupportsImplicitSdkLogging(json["supports_implicit_sdk_logging"].boolValue());
                settings->setSuppressNativeGdp(json["suppress_native_ios_gdp"].boolValue());
                cache.settings = settings;
                cache.fetchDate = NSDate::now();
            }
        }
        if (logRefreshFailure)
            SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational,
                                         "fetchAppSettings refresh failed with " + error->description());
        // Called after the lock is released, so the callback may use the cache again.
        callTheFetchAppSettingsCallback(callback);
    });
}

std::shared_ptr<SNFetchedAppSettings> SNUtility::fetchedAppSettings() {
    std::shared_ptr<SNFetchedAppSettings> settings;
    {
        auto& cache = appSettingsCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        settings = cache.settings;
    }
    // Returns the settings as held, stale or not; when they are stale, it also starts a refresh
    // with no callback that replaces them later.
    if (settings && isFetchedSNAppSettingsStale() && settings->appID()) fetchAppSettings(*settings->appID(), nullptr);
    return settings;
}

bool SNUtility::isFetchedSNAppSettingsStale() {
    auto& cache = appSettingsCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Settings never fetched count as not stale.
    if (!cache.fetchDate) return false;
    return NSDate::now().timeIntervalSinceDate(*cache.fetchDate) > kAppSettingsFreshSeconds;
}

void SNUtility::callTheFetchAppSettingsCallback(const FetchAppSettingsHandler& callback) {
    if (!callback) return;
    std::shared_ptr<NSError> error;
    std::shared_ptr<SNFetchedAppSettings> settings;
    {
        auto& cache = appSettingsCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        error = cache.error;
        settings = cache.settings;
    }
    // An error wins over settings; with neither, the callback is not called at all.
    if (error)
        callback(nullptr, error);
    else if (settings)
        callback(settings, nullptr);
}

// Empties the cache so the next fetch goes to the network.
void SNUtility::resetFetchedAppSettingsForTesting() {
    auto& cache = appSettingsCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.settings = nullptr;
    cache.fetchDate.reset();
    cache.error = nullptr;
}
