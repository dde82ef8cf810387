/*
 * Keeps a process-wide map from class names to the factories that rebuild archived objects,
 * guarded by a mutex so that registration and lookup work from any thread.
 */
#include "platform/foundation/NSCoding.h"

#include <map>
#include <mutex>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, NSCodingFactory> factories;
};

// The platform's own archivable classes are known from the start.
Registry& registry() {
    // The registry is allocated once and never deleted, so lookups still work during static
    // destruction.
    static Registry* shared = [] {
        auto* r = new Registry();
        r->factories["NSURL"] = NSURL::initWithCoder;
        r->factories["NSError"] = NSError::initWithCoder;
        return r;
    }();
    return *shared;
}

}  // namespace

void NSCodingRegisterClass(const std::string& className, NSCodingFactory factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Registering a name again replaces its factory.
    r.factories[className] = std::move(factory);
}

NSCodingFactory NSCodingFactoryForClassName(const std::string& className) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(className);
    return it == r.factories.end() ? NSCodingFactory() : it->second;
}
