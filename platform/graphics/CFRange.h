#pragma once
// A range of text positions (location and length), counted in UTF-16 code
// units as the platform's text does.

typedef long CFIndex;

struct CFRange {
    CFIndex location = 0;
    CFIndex length = 0;
    bool operator==(const CFRange&) const = default;
};

inline constexpr CFIndex kCFNotFound = -1;
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }
