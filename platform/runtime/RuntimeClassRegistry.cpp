/*
 * Counts live registrations per class name. NSClassFromString answers only while a name's count is
 * positive, then returns the shared object from RuntimeClass::named.
 */
#include "platform/runtime/RuntimeClassRegistry.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    // Name -> live registrations of it.
    std::map<std::string, int, std::less<>> counts;
};

Registry& registry() {
    static auto* table = new Registry;  // never destroyed: threads may still look classes up while the process exits
    return *table;
}

}  // namespace

std::shared_ptr<RuntimeClass> NSClassFromString(std::string_view name) {
    {
        auto& table = registry();
        std::lock_guard lock(table.mutex);
        if (!table.counts.contains(name)) return nullptr;
    }
    // The registry lock is released before named takes the class table's lock, so the two are
    // never held together.
    return RuntimeClass::named(name);
}

RuntimeClassRegistration::RuntimeClassRegistration(std::string name) : name_(std::move(name)) {
    auto& table = registry();
    std::lock_guard lock(table.mutex);
    ++table.counts[name_];
}

RuntimeClassRegistration::~RuntimeClassRegistration() {
    auto& table = registry();
    std::lock_guard lock(table.mutex);
    auto found = table.counts.find(name_);
    // Erased at zero so that contains sees the name as absent.
    if (found != table.counts.end() && --found->second == 0) table.counts.erase(found);
}
