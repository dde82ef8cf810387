/*
 * Locates a bundle folder, reads its Info.plist into a Value, and looks up resources and localized
 * strings beneath it. The main bundle comes from a process-lifetime slot that tests can empty. Its
 * path is QUINDARA_BUNDLE when set, else the "resources" folder beside the executable.
 * preferredLocalizations turns environment variables and the development region into an ordered
 * list. pathForResource tries the plain folder before each .lproj folder, while
 * localizedStringForKey tries each .lproj table before the top folder. Parsed strings tables are
 * cached per folder and name under a mutex.
 */
#include "platform/foundation/NSBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/ReplaceableShared.h"

namespace {

// Reached from any thread until the process has ended: never destroyed.
ReplaceableShared<NSBundle>& mainBundleSlot() {
    static ProcessLifetime<ReplaceableShared<NSBundle>> slot;
    return *slot;
}

std::string mainBundlePath() {
    // A variable that is set but empty falls through to the executable's location.
    if (const char* named = std::getenv("QUINDARA_BUNDLE"); named && *named) return named;
    char executable[PATH_MAX];
    // readlink does not add a terminator, hence the explicit length; a failure (-1) or an empty
    // result uses "." as the folder.
    ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    std::string folder = length > 0 ? NSString::stringByDeletingLastPathComponent(std::string(executable, length))
                                    : std::string(".");
    return NSString::stringByAppendingPathComponent(folder, "resources");
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// "fr_FR.UTF-8@euro" -> {"fr_FR", "fr-FR", "fr"}; nothing for "C" and "POSIX".
void addLocaleNames(std::string_view locale, std::vector<std::string>& out) {
    // Drops the codeset and modifier first, so "fr_FR.UTF-8@euro" becomes "fr_FR".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return;
    auto add = [&](std::string name) {
        // Skips empty names and ones already listed, so several variables naming the same language
        // add it once.
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    };
    std::string full(locale);
    add(full);
    std::string dashed = full;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    add(dashed);
    // For a bare "pt" all three forms are "pt", and only the first is kept.
    add(full.substr(0, full.find_first_of("_-")));
}

}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    return mainBundleSlot().getOrMake([] { return std::make_shared<NSBundle>(mainBundlePath()); });
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
    bool isDirectory = false;
    // Returns nullptr both for a missing path and for a plain file.
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) || !isDirectory) return nullptr;
    return std::make_shared<NSBundle>(path);
}

void NSBundle::resetMainBundleForTesting() {
    mainBundleSlot().replace(nullptr);
}

NSBundle::NSBundle(std::string path) : path_(std::move(path)) {
    // A missing Info.plist, or one whose root is not a dictionary, leaves info_ as it was
    // default-made.
    if (auto data = NSData::dataWithContentsOfFile(NSString::stringByAppendingPathComponent(path_, "Info.plist"))) {
        auto info = NSPropertyListSerialization::propertyListWithData(*data);
        if (info && info->isDictionary()) info_ = std::move(*info);
    }
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    if (const std::string* identifier = info_["CFBundleIdentifier"].ifText()) return *identifier;
    return std::nullopt;
}

std::vector<std::string> NSBundle::preferredLocalizations() const {
    std::vector<std::string> out;
    // LANGUAGE holds a colon-separated list, and each entry adds its names in order, ahead of the
    // locale variables.
    if (const char* languages = std::getenv("LANGUAGE"))
        for (const std::string& language : NSString::componentsSeparatedByString(languages, ":"))
            addLocaleNames(language, out);
    // Only the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty counts.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* locale = std::getenv(variable); locale && *locale) {
            addLocaleNames(locale, out);
            break;  // the first one set is the one in force
        }
    }
    const std::string* development = info_["CFBundleDevelopmentRegion"].ifText();
    // With LANGUAGE unset, LANG=fr_FR.UTF-8 and no development region, the list is fr_FR, fr-FR,
    // fr, en, Base.
    addLocaleNames(development ? *development : std::string("en"), out);
    if (std::find(out.begin(), out.end(), "Base") == out.end()) out.push_back("Base");
    return out;
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name, std::string_view type) const {
    return pathForResource(name, type, "");
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name, std::string_view type,
                                                     std::string_view directory) const {
    if (name.empty()) return std::nullopt;
    // A leading dot is dropped, so "png" and ".png" look for the same file.
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    std::string file(name);
    if (!type.empty()) file += "." + std::string(type);
    std::string folder = NSString::stringByAppendingPathComponent(path_, directory);
    std::string candidate = NSString::stringByAppendingPathComponent(folder, file);
    // An unlocalized copy in the folder itself wins over every localized one.
    if (isFile(candidate)) return candidate;
    for (const std::string& localization : preferredLocalizations()) {
        candidate = NSString::stringByAppendingPathComponent(
            NSString::stringByAppendingPathComponent(folder, localization + ".lproj"), file);
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> NSBundle::pathsForResourcesOfType(std::string_view type, std::string_view directory) const {
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    // "." selects the bundle folder itself.
    std::string folder = directory == "." ? path_ : NSString::stringByAppendingPathComponent(path_, directory);
    std::vector<std::string> out;
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder);
    // An unreadable or missing folder gives an empty list.
    if (!names) return out;
    for (const std::string& name : *names) {
        std::string path = NSString::stringByAppendingPathComponent(folder, name);
        bool isDirectory = false;
        // The extension must match exactly, and directories with a matching extension are skipped.
        if (NSString::pathExtension(name) == type &&
            NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) && !isDirectory)
            out.push_back(std::move(path));
    }
    return out;
}

std::shared_ptr<NSURL> NSBundle::URLForResource(std::string_view name, std::string_view extension) const {
    std::optional<std::string> path = pathForResource(name, extension);
    return path ? NSURL::fileURLWithPath(*path, false) : nullptr;
}

const Value& NSBundle::stringsTable(const std::string& folder, const std::string& table) const {
    // The top folder is the empty string, so its key is "/Localizable".
    std::string key = folder + "/" + table;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tables_.find(key);
    if (found != tables_.end()) return found->second;
    Value strings = Value::dictionary();
    std::string path = NSString::stringByAppendingPathComponent(NSString::stringByAppendingPathComponent(path_, folder),
                                                                table + ".strings");
    if (auto data = NSData::dataWithContentsOfFile(path)) {
        auto read = NSPropertyListSerialization::propertyListWithData(*data);
        // A missing or unparsable file caches an empty dictionary, so each table is read from disk
        // at most once per bundle.
        if (read && read->isDictionary()) strings = std::move(*read);
    }
    return tables_.emplace(std::move(key), std::move(strings)).first->second;
}

std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                            std::string_view table) const {
    std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
    std::vector<std::string> folders;
    for (const std::string& localization : preferredLocalizations()) folders.push_back(localization + ".lproj");
    // The top folder is searched after every localization, so localized text takes precedence.
    folders.emplace_back();  // the bundle's top folder last
    for (const std::string& folder : folders) {
        if (const std::string* text = stringsTable(folder, tableName)[key].ifText()) return *text;
    }
    // When no table has the key, the given value is returned, or the key itself when the value is
    // empty.
    return std::string(value.empty() ? key : value);
}
