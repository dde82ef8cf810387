#pragma once
// Internal to the foundation: reads the XML property-list form in one pass
// over its text, building the Value as it goes. Arrays and dictionaries that
// are open wait on a stack (never deeper than kPropertyListMaximumDepth); a
// finished value goes straight into the container that holds it, so reading
// costs about one step per byte whatever the shape (a dictionary of many keys
// finds each key through its index).
//
// Reads what the XML writer writes, byte for byte: texts keep their line ends
// ("\r\n" and "\r" too) and control characters as written, which a strict XML
// parser would change or refuse. Only the five predefined entities and
// character references are decoded; nothing is loaded and no declared entity
// is ever expanded (a reference to one is refused), so no document can grow
// while it is read. A document that is not well formed, or holds anything but
// one property-list value, is refused with the reason in `problem`.
// A pure function, safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

std::optional<Value> PropertyListValueFromXMLText(std::string_view text, std::string* problem);
