/*
 * Holds the settings dictionary the service returned, cached as an XML property list, and answers
 * questions about it. writeSettings stamps the copy it stores with a valid_until date taken from
 * cache_duration, and initWithCachePath reads that file back into an instance. The accessors read
 * keys from named groups of the dictionary, reading booleans only from numbers. Two flags come
 * from user defaults: always-send and a collection veto.
 */
#include "crash/CWSettings.h"

#include "crash/CWLog.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSUserDefaults.h"

namespace {

// Used when cache_duration is missing, is not a number, or is zero or negative: one hour.
constexpr int64_t kDefaultCacheDuration = 3600;
constexpr const char* kAlwaysSendKey = "CrashwatchAlwaysSendCrashReports";
constexpr const char* kShouldCollectKey = "CrashwatchShouldCollectCrashReports";

// Only a number counts. A missing key or the text "true" gives false.
bool flag(const Value& group, std::string_view key) {
    const Value& value = group[key];
    return value.isNumber() && value.boolValue();
}

}  // namespace

CWSettings::CWSettings(Passkey, std::string cachePath, Value dictionary)
    : cachePath_(std::move(cachePath)), dictionary_(std::move(dictionary)) {}

// Stamps a copy and leaves the input unchanged. For example, cache_duration 7200 gives valid_until
// now plus 7200 seconds.
bool CWSettings::writeSettings(const Value& settings, const std::string& path) {
    if (!settings.isDictionary() || path.empty()) {
        CWDebugLog("[Crashwatch] Unable to construct settings");
        return false;
    }
    Value copy = settings;
    Value group = settings["settings"].isDictionary() ? settings["settings"] : Value::dictionary();
    const Value& duration = group["cache_duration"];
    int64_t lifetime = duration.isNumber() ? duration.integerValue() : 0;
    if (lifetime <= 0) lifetime = kDefaultCacheDuration;
    group.set("valid_until", Value(NSDate::dateWithTimeIntervalSinceNow(static_cast<double>(lifetime))));
    copy.set("settings", std::move(group));

    // The old file is removed first, so a failed write leaves no cache at the path, and the next
    // initWithCachePath returns null.
    NSFileManager::defaultManager()->removeItemAtPath(path);
    std::shared_ptr<NSError> error;
    auto data = NSPropertyListSerialization::dataWithPropertyList(copy, NSPropertyListXMLFormat_v1_0, 0, &error);
    if (!data || !data->writeToFile(path, true, &error)) {
        CWDebugLog("[Crashwatch] Could not write settings out to " + path + ": " +
                   (error ? error->localizedDescription() : std::string("(null)")));
        return false;
    }
    return true;
}

// Null when the file is unreadable, is not a property list, or its top level is not a dictionary.
std::shared_ptr<CWSettings> CWSettings::initWithCachePath(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    auto plist = NSPropertyListSerialization::propertyListWithData(*data);
    if (!plist || !plist->isDictionary()) return nullptr;
    return std::make_shared<CWSettings>(Passkey{}, path, std::move(*plist));
}

bool CWSettings::userDesiresReportsAlwaysBeSent() {
    return NSUserDefaults::standardUserDefaults()->boolForKey(kAlwaysSendKey);
}

// Written to the standard user defaults and synchronized at once, so the choice outlasts the
// process.
void CWSettings::setUserDesiresReportsAlwaysBeSent(bool always) {
    CWDebugLog(std::string("[Crashwatch] [Settings] User has requested that reports ") +
               (always ? "always" : "not always") + " be sent. Recording.");
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(always, kAlwaysSendKey);
    defaults->synchronize();
}

bool CWSettings::isOutdated() const {
    const NSDate* validUntil = settingsDictionary()["valid_until"].ifDate();
    // A missing or non-date valid_until counts as outdated; so does a date of exactly now, because
    // the test is strictly greater than zero.
    return !validUntil || !(validUntil->timeIntervalSinceNow() > 0);
}

// The user-defaults key vetoes collection only when it is present and false; when it is absent
// there is no veto. After the platform check, a missing collect_reports entry means collect.
bool CWSettings::shouldCollectCrashReports() const {
    const Value veto = NSUserDefaults::standardUserDefaults()->objectForKey(kShouldCollectKey);
    if (!veto.isNull() && !veto.boolValue()) return false;
    if (!shouldCollectOnPlatform()) return false;
    const Value& collect = settingsDictionary()["collect_reports"];
    return collect.isNull() ? true : collect.boolValue();
}

std::optional<std::string> CWSettings::text(const Value& group, std::string_view key) const {
    if (const std::string* found = group[key].ifText()) return *found;
    return std::nullopt;
}

// nullopt gives a null URL without parsing.
std::shared_ptr<NSURL> CWSettings::safeURLWithString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return NSURL::URLWithString(*text);
}

std::shared_ptr<NSURL> CWSettings::reportsURL() const { return safeURLWithString(text(appDictionary(), "reports_url")); }
std::shared_ptr<NSURL> CWSettings::appURL() const { return safeURLWithString(text(appDictionary(), "url")); }
std::shared_ptr<NSURL> CWSettings::settingsURL() const {
    return safeURLWithString(text(appDictionary(), "settings_url"));
}

// True only for the exact text "new".
bool CWSettings::appNeedsOnboarding() const { return text(appDictionary(), "status") == std::optional<std::string>("new"); }
bool CWSettings::requiresUpdate() const { return flag(appDictionary(), "update_required"); }

// Asks only when the prompt is enabled and the user has not chosen always send.
bool CWSettings::shouldRequestPermissionToSubmit() const {
    return flag(promptDictionary(), "enabled") && !userDesiresReportsAlwaysBeSent();
}

bool CWSettings::shouldIncludeInteractiveCancelOption() const { return flag(promptDictionary(), "show_cancel_button"); }
bool CWSettings::shouldIncludeInteractiveAlwaysSendOption() const {
    return flag(promptDictionary(), "show_always_send_button");
}
bool CWSettings::shouldCollectProcesess() const { return flag(settingsDictionary(), "collect_procesess"); }

std::optional<std::string> CWSettings::iconHash() const { return text(iconDictionary(), "hash"); }

// Both dimensions must be numbers; otherwise it returns a default-constructed size.
CWIconSize CWSettings::iconSize() const {
    const Value& width = iconDictionary()["width"];
    const Value& height = iconDictionary()["height"];
    if (!width.isNumber() || !height.isNumber()) return {};
    return {static_cast<float>(width.doubleValue()), static_cast<float>(height.doubleValue())};
}

bool CWSettings::iconPrerendered() const { return flag(iconDictionary(), "prerendered"); }

// The service's text, or the fallback, is the default for a lookup in the "Crashwatch" strings
// table, so an entry found there takes precedence.
std::string CWSettings::promptText(std::string_view serviceKey, std::string_view localizedKey,
                                   std::string_view fallback) const {
    const std::string service = text(promptDictionary(), serviceKey).value_or(std::string(fallback));
    return NSBundle::mainBundle()->localizedStringForKey(localizedKey, service, "Crashwatch");
}

std::string CWSettings::interactivePromptTitle() const {
    return promptText("title", "CrashwatchCrashSubmissionPromptTitle", "Send Crash Report?");
}
std::string CWSettings::interactivePromptMessage() const {
    return promptText("message", "CrashwatchCrashSubmissionPromptMessage",
                      "Looks like we crashed! Please help us fix the problem by sending a crash report.");
}
std::string CWSettings::interactivePromptSendTitle() const {
    return promptText("send_button_title", "CrashwatchCrashSubmissionSendTitle", "Send");
}
std::string CWSettings::interactivePromptAlwaysSendTitle() const {
    return promptText("always_send_button_title", "CrashwatchCrashSubmissionAlwaysSendTitle", "Always Send");
}
std::string CWSettings::interactivePromptCancelTitle() const {
    return promptText("cancel_button_title", "CrashwatchCrashSubmissionCancelTitle", "Don't Send");
}
