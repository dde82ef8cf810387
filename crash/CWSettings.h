#pragma once
// CWSettings: the per-application settings the crash-reporting service
// returns, read from their cache file, with the answers the report
// controller asks of them (and the defaults for keys that are missing). It
// also keeps the user's "always send" choice in user defaults.
//
// A settings object is immutable once read; any thread may ask it. The cache
// writer and the "always send" setter may run on any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

struct CWIconSize {
    float width = 0;
    float height = 0;
};

class CWSettings final : public NSObject {
    struct Passkey {};

public:
    // Writes the service's settings as a property list, with "valid_until"
    // set to now plus "cache_duration" (3600 s when missing or 0).
    static bool writeSettings(const Value& settings, const std::string& path);
    // nullptr when the file is missing or does not hold a dictionary.
    static std::shared_ptr<CWSettings> initWithCachePath(const std::string& path);

    static bool userDesiresReportsAlwaysBeSent();
    static void setUserDesiresReportsAlwaysBeSent(bool always);

    const std::string& cachePath() const { return cachePath_; }
    const Value& dictionary() const { return dictionary_; }
    const Value& appDictionary() const { return dictionary_["app"]; }
    const Value& promptDictionary() const { return dictionary_["prompt"]; }
    const Value& iconDictionary() const { return dictionary_["app"]["icon"]; }
    const Value& settingsDictionary() const { return dictionary_["settings"]; }

    bool isOutdated() const;
    unsigned logBufferSize() const { return 0; }
    unsigned maxCustomKeyValuePairs() const { return 0; }
    bool shouldSubmitSynchronously() const { return false; }
    bool shouldCollectCrashReports() const;
    bool shouldCollectOnPlatform() const { return true; }
    std::shared_ptr<NSURL> reportsURL() const;
    std::shared_ptr<NSURL> appURL() const;
    std::shared_ptr<NSURL> settingsURL() const;
    bool appNeedsOnboarding() const;
    bool requiresUpdate() const;
    bool shouldRequestPermissionToSubmit() const;
    bool shouldIncludeInteractiveCancelOption() const;
    bool shouldIncludeInteractiveAlwaysSendOption() const;
    bool shouldCollectProcesess() const;
    std::optional<std::string> iconHash() const;
    CWIconSize iconSize() const;
    bool iconPrerendered() const;
    static std::shared_ptr<NSURL> safeURLWithString(const std::optional<std::string>& text);

    // The permission alert's texts: the application's localized string in
    // table "Crashwatch", else the service's text, else a built-in default.
    std::string interactivePromptTitle() const;
    std::string interactivePromptMessage() const;
    std::string interactivePromptSendTitle() const;
    std::string interactivePromptAlwaysSendTitle() const;
    std::string interactivePromptCancelTitle() const;

    CWSettings(Passkey, std::string cachePath, Value dictionary);

private:
    std::string promptText(std::string_view serviceKey, std::string_view localizedKey, std::string_view fallback) const;
    std::optional<std::string> text(const Value& group, std::string_view key) const;

    std::string cachePath_;
    Value dictionary_;
};
