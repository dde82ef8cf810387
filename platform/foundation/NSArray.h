#pragma once
// NSArray: the checked element access of the platform's arrays. Arrays
// themselves are Value arrays (Value.h), whose subscript forgives a missing
// index with a null Value; objectAtIndex is the access that does not: an
// index past the end is the caller's mistake and raises NSRangeException,
// naming the index and the bounds. Pure and safe from any thread.

#include <cstddef>

#include "platform/foundation/Value.h"

class NSArray final {
public:
    NSArray() = delete;

    // The element at `index`; raises NSRangeException when there is none.
    static const Value& objectAtIndex(const Value::Array& array, std::size_t index);
};
