/*
 * Remembers each variable's value before its first change and puts every remembered one back, or
 * unsets it, on destruction.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>

void ScopedEnvironment::set(const char* name, const char* value) {
    // Only the first set of a name saves it: setting LANG to a and then to b still restores the
    // value LANG had before a.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}
