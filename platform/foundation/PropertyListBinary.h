#pragma once
// Internal to the foundation (property lists and keyed archives): the binary
// property-list form, read and written here. Not for other libraries.
//
// Reading checks every length and reference against the file, refuses
// cycles, nesting deeper than kPropertyListMaximumDepth and structures that
// would expand to millions of values, so damaged or hostile bytes give an
// error, never a crash. Archive references (UIDs) read as the dictionary
// {"CF$UID": n}; writing with `writeReferences` turns such dictionaries back
// into references. Pure functions, safe from any thread.

#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

// The deepest nesting of arrays and dictionaries accepted when reading.
inline constexpr int kPropertyListMaximumDepth = 512;

// True when the bytes start like the binary form.
bool PropertyListIsBinaryData(const NSData& data);
// The value in binary property-list bytes; nullopt with a short reason in
// *problem when the bytes are not a complete, sound binary property list.
std::optional<Value> PropertyListFromBinaryData(const NSData& data, std::string* problem);
// The binary form of a value; nullopt with the reason when the value holds
// something a property list cannot (null, an object, text that is not UTF-8).
std::optional<NSData> PropertyListToBinaryData(const Value& value, bool writeReferences, std::string* problem);
