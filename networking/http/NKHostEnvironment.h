#pragma once
// What the HTTP stack asks of the host it runs on: the user's preferred
// languages, the application's name and version, the device and system
// names, the bundle's resources and its localized string tables. On the
// device these are the platform's own answers; here they come from the
// process environment and the application bundle folder ($QUINDARA_BUNDLE,
// else "resources" next to the executable).
//
// Every answer may be replaced (a host configuring itself, a test pinning a
// value); replacements are process-wide and meant to be made before the
// first request is built. All functions are safe from any thread.

#include <optional>
#include <string>
#include <vector>

class NKHostEnvironment final {
public:
    NKHostEnvironment() = delete;

    // Language codes in the user's order of preference ("en", "fr", "pt-BR"):
    // LANGUAGE's colon-separated list, else the language of LC_ALL,
    // LC_MESSAGES or LANG; empty when none names one.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

    // The bundle's "Info.plist" values (CFBundleExecutable, CFBundleIdentifier,
    // CFBundleVersion); the executable falls back to the process's file name.
    static std::optional<std::string> bundleExecutable();
    static std::optional<std::string> bundleIdentifier();
    static std::optional<std::string> bundleVersion();
    // The device model and operating-system version texts.
    static std::string deviceModel();
    static std::string systemVersion();
    // Replaces the four texts above (nullopt restores the host's own).
    static void setApplicationIdentity(std::optional<std::string> executable, std::optional<std::string> version,
                                       std::optional<std::string> deviceModel,
                                       std::optional<std::string> systemVersion);

    // The bundle folder; "" when it cannot be found.
    static std::string bundlePath();
    // Full paths of the files "*.<type>" at the top of the bundle folder, in name order.
    static std::vector<std::string> pathsForResourcesOfType(const std::string& type);

    // `key` looked up in the bundle's strings table "<table>.strings";
    // `value` when the table or the key is missing (`key` when `value` is empty).
    static std::string localizedString(const std::string& key, const std::string& value, const std::string& table);
};
