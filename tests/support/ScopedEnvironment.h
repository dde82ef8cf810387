#pragma once
// Sets environment variables for the lifetime of the object and restores the
// values they had before (or unsets them) when it goes. Tests use it to pin
// the locale, language or home folder without leaking into later tests.

#include <map>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // nullptr unsets the variable.
    void set(const char* name, const char* value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};
