/*
 * Keeps one process-wide, mutex-guarded table from name to Protocol. Registration and lookup both
 * go through it, and method lookups scan the protocol's entry list.
 */
#include "platform/runtime/Protocol.h"

#include <map>
#include <mutex>

namespace {

struct ProtocolTable {
    std::mutex mutex;
    // std::less<> lets objc_getProtocol search with a string_view without building a string.
    std::map<std::string, std::unique_ptr<Protocol>, std::less<>> byName;
};

ProtocolTable& protocolTable() {
    // The table is never destroyed, so the pointers it hands out stay valid through static
    // destruction.
    static auto* table = new ProtocolTable;  // descriptions live until the process ends
    return *table;
}

}  // namespace

const Protocol* Protocol::registerProtocol(std::string name, const std::vector<Method>& methods) {
    auto& table = protocolTable();
    std::lock_guard lock(table.mutex);
    auto found = table.byName.find(name);
    // The first registration wins, and the methods passed by any later one are ignored.
    if (found != table.byName.end()) return found->second.get();
    std::vector<Entry> entries;
    entries.reserve(methods.size());
    for (const auto& method : methods)
        entries.push_back(Entry{sel_registerName(method.selector), method.types, method.required, method.instance});
    // The name is copied before it is moved into the Protocol, because it is still needed as the
    // map key.
    auto key = name;
    auto protocol = std::unique_ptr<Protocol>(new Protocol(std::move(name), std::move(entries)));
    return table.byName.emplace(std::move(key), std::move(protocol)).first->second.get();
}

objc_method_description Protocol::methodDescription(SEL selector, bool required, bool instance) const {
    for (const auto& entry : methods_) {
        // All three must match, so an optional method is not found when asking for a required one.
        if (entry.selector == selector && entry.required == required && entry.instance == instance)
            return objc_method_description{entry.selector, entry.types};
    }
    return {};
}

std::vector<SEL> Protocol::selectors(bool instance) const {
    std::vector<SEL> result;
    // Two passes put required selectors first, each group in registration order.
    for (bool required : {true, false}) {
        for (const auto& entry : methods_) {
            if (entry.instance == instance && entry.required == required) result.push_back(entry.selector);
        }
    }
    return result;
}

const Protocol* objc_getProtocol(std::string_view name) {
    auto& table = protocolTable();
    std::lock_guard lock(table.mutex);
    auto found = table.byName.find(name);
    return found == table.byName.end() ? nullptr : found->second.get();
}

objc_method_description protocol_getMethodDescription(const Protocol* protocol, SEL selector, bool isRequired,
                                                       bool isInstance) {
    return protocol ? protocol->methodDescription(selector, isRequired, isInstance) : objc_method_description{};
}
