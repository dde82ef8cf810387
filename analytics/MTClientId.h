#pragma once
// Client ids: a new random UUID in its 8-4-4-4-12 text form, lower-cased.
// Any thread.

#include <string>

class MTClientId final {
public:
    MTClientId() = delete;
    static std::string generateClientId();
};
