#pragma once
// Which classes the process has, by name. Code that works with an optional
// component asks for its class by name instead of linking against it, and
// acts differently when the class is there. RuntimeClass::named cannot answer
// that question, since it makes a class object for any name it is asked for;
// a class is present here only while a registration of its name exists (one
// kept for the run by the component that defines the class, or a scoped one
// in a test). Registrations of the same name nest: the class stays present
// until the last one ends. Any thread.

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/RuntimeClass.h"

// The class object of a registered class (the one RuntimeClass::named gives),
// or nullptr when no class of that name is registered.
std::shared_ptr<RuntimeClass> NSClassFromString(std::string_view name);

// Makes the named class present for as long as it lives.
class RuntimeClassRegistration final {
public:
    explicit RuntimeClassRegistration(std::string name);
    ~RuntimeClassRegistration();
    RuntimeClassRegistration(const RuntimeClassRegistration&) = delete;
    RuntimeClassRegistration& operator=(const RuntimeClassRegistration&) = delete;

    const std::string& name() const { return name_; }

private:
    const std::string name_;
};
