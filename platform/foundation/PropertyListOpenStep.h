#pragma once
// Internal to the foundation: the old text form of property lists, as
// strings tables ("key" = "value";) and old settings files use it. Read only.
// Not for other libraries.
//
// Pure function, safe from any thread; never crashes on bad text.

#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

// The value in old-style property-list bytes (UTF-8, or UTF-16 with a
// byte-order mark). Text that holds only "key = value;" pairs without the
// enclosing braces, as strings tables do, reads as a dictionary. nullopt
// with a short reason in *problem when the text is not such a list.
std::optional<Value> PropertyListFromOpenStepData(const NSData& data, std::string* problem);
