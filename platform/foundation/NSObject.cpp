/*
 * Gives NSObject its class name, its description and lazily attached storage; NSDemangledClassName
 * turns a typeid name into the bare class name shown by both.
 */
#include "platform/foundation/NSObject.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <typeinfo>

// The key-value observation members of NSObject live in NSKeyValueObserving.cpp,
// next to the state they drive.

std::string NSDemangledClassName(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled text when demangling fails. Only the part after the last "::" is
    // kept, so "app::QDCard" gives "QDCard".
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    auto lastColon = name.rfind("::");
    if (lastColon != std::string::npos) name = name.substr(lastColon + 2);
    return name;
}

std::string NSObject::className() const {
    return NSDemangledClassName(typeid(*this).name());
}

std::string NSObject::description() const {
    return fmt::format("<{}: {}>", className(), static_cast<const void*>(this));
}

NSObject::AttachedStorage* NSObject::attachedStorage(std::unique_ptr<AttachedStorage> (*make)()) const {
    if (auto* existing = attachedStorage_.load(std::memory_order_acquire)) return existing;
    auto made = make();
    AttachedStorage* expected = nullptr;
    // Racing first calls may each run make; only the pointer stored in the atomic is kept.
    if (attachedStorage_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected;  // another thread attached first; ours is dropped
}
