#pragma once
// Reading JSON text in one call, with a fresh parser each time; a failure
// logs the parser's error trace and gives nullopt.
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// Only a dictionary or an array.
std::optional<Value> JSONValue(std::string_view text);
// Any value.
std::optional<Value> JSONFragmentValue(std::string_view text);
