#pragma once
// JSON: Values to and from JSON text (UTF-8).
//
// Reading gives objects as dictionaries (keys in the text's order), arrays,
// texts, integers (64-bit, exact), reals, booleans and null; integers beyond
// 64 bits read as reals. Malformed text, text that is not UTF-8/16/32, a
// top-level fragment without NSJSONReadingFragmentsAllowed, or nesting deeper
// than 512 levels gives nullopt and an error (NSCocoaErrorDomain, code
// NSPropertyListReadCorruptError, the reason under NSDebugDescription).
// Writing accepts dictionaries, arrays, texts, numbers (finite), booleans and
// null; anything else, or a top-level fragment without
// NSJSONWritingFragmentsAllowed, gives nullopt and an error
// (NSPropertyListWriteInvalidError). Never raises.
//
// Pure functions, safe from any thread.

#include <memory>
#include <optional>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

class NSError;

using NSJSONReadingOptions = unsigned long;
inline constexpr NSJSONReadingOptions NSJSONReadingMutableContainers = 1;  // Values are always mutable
inline constexpr NSJSONReadingOptions NSJSONReadingMutableLeaves = 2;      // likewise
inline constexpr NSJSONReadingOptions NSJSONReadingFragmentsAllowed = 4;
inline constexpr NSJSONReadingOptions NSJSONReadingAllowFragments = NSJSONReadingFragmentsAllowed;

using NSJSONWritingOptions = unsigned long;
// Two-space indentation, one member per line, " : " between key and value.
inline constexpr NSJSONWritingOptions NSJSONWritingPrettyPrinted = 1;
// Dictionary keys in byte order instead of their own order.
inline constexpr NSJSONWritingOptions NSJSONWritingSortedKeys = 2;
inline constexpr NSJSONWritingOptions NSJSONWritingFragmentsAllowed = 4;
// "/" written as it is rather than as "\/".
inline constexpr NSJSONWritingOptions NSJSONWritingWithoutEscapingSlashes = 8;

class NSJSONSerialization final {
public:
    NSJSONSerialization() = delete;

    static std::optional<Value> JSONObjectWithData(const NSData& data, NSJSONReadingOptions options = 0,
                                                   std::shared_ptr<NSError>* error = nullptr);
    static std::optional<NSData> dataWithJSONObject(const Value& object, NSJSONWritingOptions options = 0,
                                                    std::shared_ptr<NSError>* error = nullptr);
    // True for a dictionary or array whose members can all be written.
    static bool isValidJSONObject(const Value& object);
};
