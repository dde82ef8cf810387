#include "platform/runtime/Selector.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// The name lives in the selector itself; the table owns every selector
// ever made and never gives one back, so a SEL never dangles.
struct objc_selector {
    std::string name;
};

namespace {

struct SelectorTable {
    std::mutex mutex;
    std::unordered_map<std::string_view, std::unique_ptr<objc_selector>> byName;
};

SelectorTable& selectorTable() {
    static auto* table = new SelectorTable;  // lives until the process ends
    return *table;
}

}  // namespace

SEL sel_registerName(std::string_view name) {
    auto& table = selectorTable();
    std::lock_guard lock(table.mutex);
    auto found = table.byName.find(name);
    if (found != table.byName.end()) return found->second.get();
    auto selector = std::make_unique<objc_selector>(objc_selector{std::string(name)});
    SEL result = selector.get();
    std::string_view key = selector->name;  // points into the selector, stable
    table.byName.emplace(key, std::move(selector));
    return result;
}

const char* sel_getName(SEL selector) {
    return selector ? selector->name.c_str() : "<null selector>";
}
