/*
 * Answers the host questions with process-wide overrides first, then the process environment, the
 * executable's /proc link and files in the bundle folder. One mutex guards all overrides and the
 * strings-table cache. Info.plist is read once, on first use, and kept for the life of the
 * process. Each strings table is read on its first lookup and cached under the mutex, and a table
 * that is missing or unreadable is cached as well, so a file added later is not seen.
 */
#include "networking/http/NKHostEnvironment.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"

namespace {

// Each nullopt member means no override is set. tables is a cache rather than an override: a
// nullopt entry records a table that could not be read.
struct Overrides {
    std::mutex mutex;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::string> executable;
    std::optional<std::string> version;
    std::optional<std::string> deviceModel;
    std::optional<std::string> systemVersion;
    std::map<std::string, std::optional<Value>> tables;
};

Overrides& overrides() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* instance = new Overrides;
    return *instance;
}

// "en_GB.UTF-8" -> "en-GB"; "C" and "POSIX" name no language.
std::optional<std::string> languageOfLocale(std::string locale) {
    // Example: "en_GB.UTF-8" is cut at "." to "en_GB" and becomes "en-GB"; "de_DE@euro" becomes
    // "de-DE". When neither "." nor "@" occurs, find_first_of returns npos and the whole text is
    // kept.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale;
}

std::vector<std::string> systemLanguages() {
    std::vector<std::string> languages;
    // Entries of LANGUAGE that name no language are skipped. If none is usable, the locale
    // variables below are tried.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        for (const auto& entry : NSString::componentsSeparatedByString(list, ":"))
            if (auto language = languageOfLocale(entry)) languages.push_back(*language);
        if (!languages.empty()) return languages;
    }
    // The first non-empty variable decides, even when it names no language: with LC_ALL="C" and
    // LANG="fr_FR", the result is empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = std::getenv(name);
        if (!locale || !*locale) continue;
        if (auto language = languageOfLocale(locale)) languages.push_back(*language);
        break;
    }
    return languages;
}

std::optional<Value> readPropertyList(const std::string& path) {
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return std::nullopt;
    return NSPropertyListSerialization::propertyListWithData(*data);
}

const Value& infoDictionary() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* info = new Value([] {
        const std::string folder = NKHostEnvironment::bundlePath();
        auto plist = folder.empty() ? std::nullopt : readPropertyList(folder + "/Info.plist");
        return plist && plist->isDictionary() ? *plist : Value();
    }());
    return *info;
}

std::optional<std::string> infoText(const char* key) {
    const Value& value = infoDictionary()[key];
    if (!value.isText()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

std::vector<std::string> NKHostEnvironment::preferredLanguages() {
    {
        std::lock_guard lock(overrides().mutex);
        // The override is copied out while the lock is held. The lock is released before falling
        // back to the system.
        if (overrides().languages) return *overrides().languages;
    }
    return systemLanguages();
}

void NKHostEnvironment::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    std::lock_guard lock(overrides().mutex);
    overrides().languages = std::move(languages);
}

std::optional<std::string> NKHostEnvironment::bundleExecutable() {
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().executable) return overrides().executable;
    }
    // Info.plist is used before the process's own name. For example, an executable at
    // "/opt/app/bin/tool" gives "tool".
    if (auto executable = infoText("CFBundleExecutable")) return executable;
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path.filename().string();
}

std::optional<std::string> NKHostEnvironment::bundleIdentifier() { return infoText("CFBundleIdentifier"); }

std::optional<std::string> NKHostEnvironment::bundleVersion() {
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().version) return overrides().version;
    }
    return infoText("CFBundleVersion");
}

std::string NKHostEnvironment::deviceModel() {
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().deviceModel) return *overrides().deviceModel;
    }
    utsname names{};
    // sysname is used when uname succeeds, and "Linux" only when it fails.
    return uname(&names) == 0 ? names.sysname : "Linux";
}

std::string NKHostEnvironment::systemVersion() {
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().systemVersion) return *overrides().systemVersion;
    }
    utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

void NKHostEnvironment::setApplicationIdentity(std::optional<std::string> executable,
                                               std::optional<std::string> version,
                                               std::optional<std::string> deviceModel,
                                               std::optional<std::string> systemVersion) {
    std::lock_guard lock(overrides().mutex);
    overrides().executable = std::move(executable);
    overrides().version = std::move(version);
    overrides().deviceModel = std::move(deviceModel);
    overrides().systemVersion = std::move(systemVersion);
}

std::string NKHostEnvironment::bundlePath() {
    // A non-empty QUINDARA_BUNDLE wins. Otherwise an executable at "/opt/app/bin/tool" gives
    // "/opt/app/bin/resources".
    if (const char* bundle = std::getenv("QUINDARA_BUNDLE"); bundle && *bundle) return bundle;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (executable.parent_path() / "resources").string();
}

std::vector<std::string> NKHostEnvironment::pathsForResourcesOfType(const std::string& type) {
    std::vector<std::string> paths;
    const std::string folder = bundlePath();
    std::error_code error;
    // A missing folder, or any error while checking it, gives an empty list.
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        // Only the last extension is compared: for type "gz", "a.tar.gz" matches, but for type
        // "tar.gz" it does not. All paths share the folder, so sorting full paths gives name
        // order.
        if (entry.path().extension() == "." + type) paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string NKHostEnvironment::localizedString(const std::string& key, const std::string& value,
                                               const std::string& table) {
    std::optional<Value> strings;
    {
        std::lock_guard lock(overrides().mutex);
        // The lock is held through the first file read, so two threads cannot load the same table
        // at once. Only then is the copy taken and looked up outside the lock.
        auto found = overrides().tables.find(table);
        if (found == overrides().tables.end()) {
            const std::string folder = bundlePath();
            auto plist = folder.empty() ? std::nullopt : readPropertyList(folder + "/" + table + ".strings");
            found = overrides().tables.emplace(table, plist).first;
        }
        strings = found->second;
    }
    if (strings) {
        const Value& translated = (*strings)[key];
        if (translated.isText()) return translated.stringValue();
    }
    // The fallback also applies when the entry exists but is not text.
    return value.empty() ? key : value;
}
