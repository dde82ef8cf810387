#pragma once
// A range of UTF-16 code units in a text (or of elements in a list), counted
// the way the platform counts: `location` is the first unit, `length` the
// number of units. NSNotFound in `location` means "no such range".
//
// Plain value type; no threading concerns. Functions that take a range check
// it themselves (see NSString) and raise NSRangeException when it lies
// outside their text.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t NSNotFound = static_cast<std::size_t>(INT64_MAX);

struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;

    bool operator==(const NSRange& other) const = default;
};

inline constexpr NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }
inline constexpr std::size_t NSMaxRange(NSRange range) { return range.location + range.length; }
inline constexpr bool NSLocationInRange(std::size_t location, NSRange range) {
    return location >= range.location && location - range.location < range.length;
}
// The overlap of two ranges; {0, 0} when they do not overlap.
NSRange NSIntersectionRange(NSRange a, NSRange b);
// The smallest range that covers both.
NSRange NSUnionRange(NSRange a, NSRange b);
// "{location, length}", as the platform prints a range.
std::string NSStringFromRange(NSRange range);

// The order of two values, as the platform's comparisons report it.
enum NSComparisonResult : int { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };
