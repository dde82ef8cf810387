/*
 * Works out the application's folders from the environment and the password database, creating
 * each folder before returning its path.
 */
#include "platform/foundation/NSPathUtilities.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string userHome() {
    // An empty HOME counts as unset; without HOME or a password entry, /tmp is used.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string created(std::string path) {
    std::error_code ignored;
    // Errors are discarded and an existing folder is not an error, so the path is returned either
    // way.
    std::filesystem::create_directories(path, ignored);
    return path;
}

}  // namespace

std::string NSHomeDirectory() {
    if (const char* home = std::getenv("QUINDARA_HOME"); home && *home) return created(home);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used. Example: XDG_DATA_HOME=data gives
    // $HOME/.local/share/quindara.
    std::string data = (xdg && xdg[0] == '/') ? std::string(xdg) : userHome() + "/.local/share";
    return created(data + "/quindara");
}

std::string NSTemporaryDirectory() { return created(NSHomeDirectory() + "/tmp") + "/"; }

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool) {
    // The user bit is tested, so NSAllDomainsMask also yields the user path; an unknown directory
    // kind gives an empty result.
    if (!(domainMask & NSUserDomainMask)) return {};
    const char* relative = nullptr;
    switch (directory) {
        case NSLibraryDirectory: relative = "/Library"; break;
        case NSDocumentDirectory: relative = "/Documents"; break;
        case NSCachesDirectory: relative = "/Library/Caches"; break;
        case NSApplicationSupportDirectory: relative = "/Library/Application Support"; break;
        case NSPreferencesDirectory: relative = "/Library/Preferences"; break;
    }
    if (!relative) return {};
    return {created(NSHomeDirectory() + relative)};
}
