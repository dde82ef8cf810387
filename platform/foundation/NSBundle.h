#pragma once
// The application's bundle: the folder of resources shipped beside the
// program (settings file, public key, fonts, images, strings tables) and its
// "Info.plist" information dictionary.
//
// The main bundle is the folder named by $QUINDARA_BUNDLE, else the folder
// "resources" next to the executable; it is found once, on first use. A
// missing folder or information file makes an empty bundle (every lookup
// answers nothing), never an error. Bundles are immutable apart from a cache
// of strings tables behind a lock, so they may be used from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

class NSURL;

class NSBundle final {
public:
    static std::shared_ptr<NSBundle> mainBundle();
    // A bundle over any folder.
    static std::shared_ptr<NSBundle> bundleWithPath(const std::string& path);
    // Forgets the main bundle so that the next mainBundle() looks again (tests).
    static void resetMainBundleForTesting();

    explicit NSBundle(std::string path);
    NSBundle(const NSBundle&) = delete;
    NSBundle& operator=(const NSBundle&) = delete;

    const std::string& bundlePath() const { return path_; }
    // Resources lie in the bundle's own folder.
    const std::string& resourcePath() const { return path_; }
    // The "Info.plist" dictionary; empty when there is none.
    const Value& infoDictionary() const { return info_; }
    Value objectForInfoDictionaryKey(std::string_view key) const { return info_[key]; }
    // "CFBundleIdentifier" of the information dictionary.
    std::optional<std::string> bundleIdentifier() const;

    // The path of "<name>.<type>" (or "<name>" when type is empty) in the
    // bundle's folder, else in the folder of a preferred localization
    // ("<lang>.lproj"); nullopt when there is no such file.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view directory) const;
    // Every file with the extension in a folder of the bundle ("" or "." for
    // its top folder), sorted.
    std::vector<std::string> pathsForResourcesOfType(std::string_view type, std::string_view directory) const;
    std::shared_ptr<NSURL> URLForResource(std::string_view name, std::string_view extension) const;

    // The text for `key` in the strings table "<table>.strings" (table
    // "Localizable" when empty) of the first preferred localization that has
    // it, else of the bundle's top folder; else `value` when not empty; else
    // the key itself.
    std::string localizedStringForKey(std::string_view key, std::string_view value, std::string_view table) const;
    // Localization folder names to try, most preferred first: the user's
    // languages ($LANGUAGE, $LC_ALL, $LC_MESSAGES, $LANG), then the bundle's
    // development region (default "en"), then "Base".
    std::vector<std::string> preferredLocalizations() const;

private:
    const Value& stringsTable(const std::string& folder, const std::string& table) const;

    std::string path_;
    Value info_ = Value::dictionary();
    mutable std::mutex mutex_;
    mutable std::map<std::string, Value> tables_;  // by "<folder>/<table>"
};
