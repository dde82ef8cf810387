#pragma once
// Writing any Value as JSON in one call, with a fresh writer each time; a
// failure logs the writer's error trace and gives nullopt.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// Only a dictionary or an array.
std::optional<std::string> JSONRepresentation(const Value& value);
// Any value.
std::optional<std::string> JSONFragment(const Value& value);
