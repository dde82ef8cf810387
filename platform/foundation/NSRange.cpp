/*
 * Computes range overlap and cover. For example, {2,5} and {4,10} intersect as {4,3}, and {2,5}
 * and {10,1} unite as {2,9}, gap included.
 */
#include "platform/foundation/NSRange.h"

#include <fmt/format.h>

#include <algorithm>

NSRange NSIntersectionRange(NSRange a, NSRange b) {
    std::size_t start = std::max(a.location, b.location);
    std::size_t end = std::min(NSMaxRange(a), NSMaxRange(b));
    // Ranges that only touch also count as not overlapping: {0,3} and {3,2} give {0,0}.
    if (end <= start) return NSRange{0, 0};
    return NSRange{start, end - start};
}

NSRange NSUnionRange(NSRange a, NSRange b) {
    std::size_t start = std::min(a.location, b.location);
    std::size_t end = std::max(NSMaxRange(a), NSMaxRange(b));
    return NSRange{start, end - start};
}

std::string NSStringFromRange(NSRange range) {
    return fmt::format("{{{}, {}}}", range.location, range.length);
}
