#pragma once
// SNDynamicFrameworkLoader: where the client finds the optional features of
// the device (advertising identifier, system accounts, share sheet, ...) by
// name. Nothing is loaded at run time here: the application (or a later part
// of the client) registers a factory per class name and framework, and a
// lookup answers that factory or nothing, which callers treat as "feature
// not available". SQLite and random bytes are linked directly.
//
// As with run-time loading, each framework is "opened" once per library path
// (the path template filled with its name) and each lookup is cached under
// "<path>:<name>", misses included; the first look into a framework logs
// "Dynamically loaded library at <path>" or "Failed to load library at <path>"
// under "informational". Safe from any thread (one lock).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class SNDynamicFrameworkLoader {
public:
    SNDynamicFrameworkLoader() = delete;

    using ClassFactory = std::function<std::shared_ptr<NSObject>()>;

    // An empty function when the framework or the class is absent.
    static ClassFactory loadClass(const std::string& className, const std::string& frameworkName);
    static std::optional<std::string> loadStringConstant(const std::string& constantName,
                                                         const std::string& frameworkName);

    // What the application provides. Registering makes the framework present.
    static void registerClass(const std::string& frameworkName, const std::string& className, ClassFactory factory);
    static void registerStringConstant(const std::string& frameworkName, const std::string& constantName,
                                       std::string value);

    // "/System/Library/Frameworks/%@.framework/%@" with "%@" standing for the name, twice.
    static std::string frameworkPathTemplate();
    static void setFrameworkPathTemplate(std::string pathTemplate);

    // Forgets registrations and caches (tests).
    static void resetForTesting();
};
