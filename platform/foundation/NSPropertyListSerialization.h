#pragma once
// Property lists: Values to and from the XML and binary property-list forms
// (and reading of the old text form, as strings tables use it).
//
// A property list holds booleans, integers, reals, texts, data, dates,
// arrays and dictionaries; writing anything else (null, sets, objects) fails
// with NSPropertyListWriteInvalidError. Reading never crashes on bad input:
// truncated, corrupt, cyclic or absurdly deep data gives nullopt and an
// NSPropertyListReadCorruptError in NSCocoaErrorDomain.
//
// Pure functions, safe from any thread.

#include <memory>
#include <optional>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

class NSError;

using NSPropertyListFormat = unsigned long;
inline constexpr NSPropertyListFormat NSPropertyListOpenStepFormat = 1;
inline constexpr NSPropertyListFormat NSPropertyListXMLFormat_v1_0 = 100;
inline constexpr NSPropertyListFormat NSPropertyListBinaryFormat_v1_0 = 200;

// Reading options; Values are always mutable, so these change nothing here.
using NSPropertyListReadOptions = unsigned long;
inline constexpr NSPropertyListReadOptions NSPropertyListImmutable = 0;
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainers = 1;
inline constexpr NSPropertyListReadOptions NSPropertyListMutableContainersAndLeaves = 2;
using NSPropertyListWriteOptions = unsigned long;

class NSPropertyListSerialization final {
public:
    NSPropertyListSerialization() = delete;

    // The bytes of a property list in the XML or binary form (the old text
    // form cannot be written). Dictionaries keep their key order. Dates must
    // lie within about 68 years of 2001 (the library's limit).
    static std::optional<NSData> dataWithPropertyList(const Value& plist, NSPropertyListFormat format,
                                                      NSPropertyListWriteOptions options = 0,
                                                      std::shared_ptr<NSError>* error = nullptr);
    // The property list in the bytes, whichever form they are in; `format`
    // receives the form found.
    static std::optional<Value> propertyListWithData(const NSData& data, NSPropertyListReadOptions options = 0,
                                                     NSPropertyListFormat* format = nullptr,
                                                     std::shared_ptr<NSError>* error = nullptr);
    static bool propertyListIsValidForFormat(const Value& plist, NSPropertyListFormat format);
};
