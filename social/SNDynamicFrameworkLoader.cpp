/*
 * Keeps one process-wide registry, guarded by a single mutex, that maps framework names to
 * registered class factories and string constants, and answers lookups as if reading them from a
 * loaded library. A lookup fills the path template with the framework name, decides once per path
 * whether the framework is present, and then caches each symbol answer, hit or miss, under
 * "<path>:<symbol>". Class names get the "OBJC_CLASS_$_" prefix both when registered and when
 * looked up.
 */
#include "social/SNDynamicFrameworkLoader.h"

#include <map>
#include <mutex>
#include <variant>

#include "social/SNLogger.h"
#include "social/SNSettings.h"

namespace {

// Each "%@" becomes the framework name: for "Accounts" the default gives
// "/System/Library/Frameworks/Accounts.framework/Accounts".
constexpr const char* kDefaultPathTemplate = "/System/Library/Frameworks/%@.framework/%@";

using Symbol = std::variant<std::monostate, SNDynamicFrameworkLoader::ClassFactory, std::string>;

struct Registry {
    std::mutex mutex;
    std::string pathTemplate = kDefaultPathTemplate;
    // Framework name -> symbol name -> what it provides.
    std::map<std::string, std::map<std::string, Symbol>> frameworks;
    // Library path -> whether it opened; "<path>:<symbol>" -> the symbol (misses cached too).
    std::map<std::string, bool> libraries;
    std::map<std::string, Symbol> symbols;
};

// Allocated once and never freed, so the registry stays usable during static destruction.
Registry& registry() {
    static Registry* shared = new Registry();
    return *shared;
}

// The search resumes after the inserted name, so a name that itself contains "%@" is not expanded
// again; "a/%@/%@" with "X" gives "a/X/X".
std::string fillTemplate(const std::string& pathTemplate, const std::string& name) {
    std::string path = pathTemplate;
    for (std::size_t at = path.find("%@"); at != std::string::npos; at = path.find("%@", at + name.size()))
        path.replace(at, 2, name);
    return path;
}

Symbol loadSymbol(const std::string& symbolName, const std::string& frameworkName) {
    auto& shared = registry();
    std::string logLine;
    Symbol symbol;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        std::string path = fillTemplate(shared.pathTemplate, frameworkName);
        std::string key = path + ":" + symbolName;
        // A cache hit returns at once and logs nothing.
        if (auto found = shared.symbols.find(key); found != shared.symbols.end()) return found->second;
        auto library = shared.libraries.find(path);
        if (library == shared.libraries.end()) {
            // A framework counts as opened only if something is registered under its name when its
            // path is first looked up; that answer is kept for the path until the caches are
            // cleared.
            bool opened = shared.frameworks.count(frameworkName) > 0;
            library = shared.libraries.emplace(path, opened).first;
            logLine = (opened ? "Dynamically loaded library at " : "Failed to load library at ") + path;
        }
        if (library->second) {
            auto& framework = shared.frameworks[frameworkName];
            if (auto found = framework.find(symbolName); found != framework.end()) symbol = found->second;
        }
        // Misses are cached as well, so a symbol registered after a miss under the same key is not
        // seen until resetForTesting clears the caches.
        shared.symbols.emplace(key, symbol);
    }
    // Logged after the lock is released, so the logger never runs while the registry is held; only
    // the first lookup of a path sets logLine.
    if (!logLine.empty()) SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational, logLine);
    return symbol;
}

}  // namespace

SNDynamicFrameworkLoader::ClassFactory SNDynamicFrameworkLoader::loadClass(const std::string& className,
                                                                           const std::string& frameworkName) {
    Symbol symbol = loadSymbol("OBJC_CLASS_$_" + className, frameworkName);
    if (auto* factory = std::get_if<ClassFactory>(&symbol)) return *factory;
    return nullptr;
}

std::optional<std::string> SNDynamicFrameworkLoader::loadStringConstant(const std::string& constantName,
                                                                        const std::string& frameworkName) {
    Symbol symbol = loadSymbol(constantName, frameworkName);
    if (auto* text = std::get_if<std::string>(&symbol)) return *text;
    return std::nullopt;
}

void SNDynamicFrameworkLoader::registerClass(const std::string& frameworkName, const std::string& className,
                                             ClassFactory factory) {
    auto& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Overwrites any earlier factory of that name, but a key already in the symbol cache keeps its
    // old answer.
    shared.frameworks[frameworkName]["OBJC_CLASS_$_" + className] = std::move(factory);
}

void SNDynamicFrameworkLoader::registerStringConstant(const std::string& frameworkName, const std::string& constantName,
                                                      std::string value) {
    auto& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.frameworks[frameworkName][constantName] = std::move(value);
}

std::string SNDynamicFrameworkLoader::frameworkPathTemplate() {
    auto& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.pathTemplate;
}

void SNDynamicFrameworkLoader::setFrameworkPathTemplate(std::string pathTemplate) {
    auto& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.pathTemplate = std::move(pathTemplate);
}

// Restores the default template as well, and clearing the caches makes the next lookup of each
// path open it afresh and log again.
void SNDynamicFrameworkLoader::resetForTesting() {
    auto& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.pathTemplate = kDefaultPathTemplate;
    shared.frameworks.clear();
    shared.libraries.clear();
    shared.symbols.clear();
}
